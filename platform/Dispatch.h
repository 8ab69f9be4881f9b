#pragma once

#include <functional>

// The single point through which every handler of the tool runs: an error it
// raises goes to the application's error report and never reaches Qt.
void Dispatch(const std::function<void()> &handler);

// Queues work for the GUI thread; safe to call from any thread.
void PostToGuiThread(std::function<void()> work);
