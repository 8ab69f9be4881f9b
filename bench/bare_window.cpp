// The floor the benchmark measures the tool against: a Qt window with 50
// push buttons and nothing behind them.

#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("bare window");
  auto *grid = new QGridLayout(&window);
  for (int i = 0; i < 50; ++i)
    grid->addWidget(new QPushButton(QString("Button %1").arg(i + 1)), i / 5, i % 5);
  window.show();
  return app.exec();
}
