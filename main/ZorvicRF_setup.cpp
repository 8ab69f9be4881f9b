#include "Application.h"
#include "Dialogs.h"
#include "Forms.h"
#include "StandardError.h"
#include "Startup.h"

int main() {
  TApplication application;
  try {
    StartUp();
  } catch (const ELayoutError &error) {
    // A window that cannot be built stops the program, loudly.
    WriteStandardError(error.Message());
    ShowMessageBox({error.Message(), application.Title(), TMsgIcon::Error});
    return 1;
  }
  RunMessageLoop();
  return 0;
}
