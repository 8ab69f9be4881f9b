/*
 * Hands a request to the installed presenter if there is one, else shows it in a modal Qt box
 * whose event loop runs until the user closes it.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace {
TMessageBoxPresenter &presenter() {
  // Built on first use, so a call during static initialisation finds it ready.
  static TMessageBoxPresenter current;
  return current;
}

QMessageBox::Icon qtIcon(TMsgIcon icon) {
  switch (icon) {
  case TMsgIcon::Error:
    return QMessageBox::Critical;
  case TMsgIcon::Warning:
    return QMessageBox::Warning;
  case TMsgIcon::Information:
    return QMessageBox::Information;
  case TMsgIcon::None:
    break;
  }
  return QMessageBox::NoIcon;
}
} // namespace

void SetMessageBoxPresenter(TMessageBoxPresenter p) {
  presenter() = std::move(p);
}

void ShowMessageBox(const TMessageBoxRequest &request) {
  if (presenter()) {
    presenter()(request);
    return;
  }
  QMessageBox box(qtIcon(request.icon), GbkToQString(request.caption), GbkToQString(request.text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}
