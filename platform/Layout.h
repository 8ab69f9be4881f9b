#pragma once

#include "AnsiString.h"

class TForm;

// Reads a layout text into a form: its own settings, then its components by
// class and name with their settings and their events bound by handler name.
// An unknown class, setting, picture or handler raises ELayoutError naming
// the layout, the line and the fault.
//
//   form
//     Caption "Window"
//     object TButton ok
//       Bounds 8 8 75 25
//       OnClick okClick
//     end
//   end
void LoadFormLayout(TForm &form, const AnsiString &layoutName, const std::string &utf8Text);
