#pragma once

#include "AnsiString.h"

#include <functional>

enum class TMsgIcon { None, Error, Warning, Information };

struct TMessageBoxRequest {
  AnsiString text;
  AnsiString caption;
  TMsgIcon icon = TMsgIcon::None;
};

// A modal box with one OK button; returns when the user has pressed it. The
// GUI thread goes on handling timers and serial events meanwhile.
void ShowMessageBox(const TMessageBoxRequest &request);

// Tests answer message boxes themselves; an empty presenter restores Qt's.
using TMessageBoxPresenter = std::function<void(const TMessageBoxRequest &)>;
void SetMessageBoxPresenter(TMessageBoxPresenter presenter);
