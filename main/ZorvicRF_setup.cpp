#include "Application.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Startup.h"

#include <cstdio>

int main() {
  TApplication application;
  try {
    StartUp();
  } catch (const ELayoutError &error) {
    // A window that cannot be built stops the program, loudly.
    std::fprintf(stderr, "%s\n", error.Message().c_str());
    ShowMessageBox({error.Message(), application.Title(), TMsgIcon::Error});
    return 1;
  }
  RunMessageLoop();
  return 0;
}
