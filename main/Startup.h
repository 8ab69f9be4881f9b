#pragma once

// The program block's start-up: the application object, the five windows in
// order, the splash, and the 500 ms wait before the message loop.
void StartUp();
// The message loop; when it ends the windows are destroyed, last created first.
void RunMessageLoop();
