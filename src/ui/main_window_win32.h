// The program's one window, built from the layout table with plain Win32 controls, and the
// countdown timer the window operations drive.
#pragma once

#include <cstdint>

#include "ui/controls.h"
#include "ui/window_handle_win32.h"

// Registers the class, creates the window and its controls and shows it, focus on 按钮1.
// Null when the window could not be created.
WindowHandle CreateMainWindow(int showCommand);

// The window itself, and the child window of a control (null for the timer and after the
// window was closed).
WindowHandle MainWindow();
WindowHandle ControlWindow(Control control);

// The countdown timer behind SetTimerPeriod.
void SetCountdownPeriod(int32_t milliseconds);
