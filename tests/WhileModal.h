#pragma once

#include "Application.h"
#include "Dispatch.h"

#include <functional>

// Runs `inside` from within the modal loop of the window that `open` shows.
// False when `open` returned before the work ran, that is no window waited;
// the work then runs afterwards, so none is left queued for a later test.
inline bool WhileModal(const std::function<void()> &open, const std::function<void()> &inside) {
  bool ran = false;
  PostToGuiThread([&] {
    ran = true;
    inside();
  });
  open();
  bool waited = ran;
  Application->ProcessMessages();
  return waited;
}
