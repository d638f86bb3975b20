// The driver's scenarios, one entry point each; every one reports its checks through Check().
#pragma once

#include <windows.h>

namespace driver {

// The window as it starts: frame, controls, resources, drawn text, screen reader names.
// The trace, when given, holds the program's standard error with Wine's accessibility messages.
void CheckLayout();
void CheckResources();
void CheckLabelText();
void CheckTextSize();
void CheckAccessibleNames(const wchar_t* trace);

// Tab order, arrow keys in the radio pair, Enter, F1, Space, activation and Esc.
void CheckKeyboard();

// Confirmations and their notices, and the countdown they start, read from the relay trace.
void CheckNotices(const wchar_t* trace);
void CheckCountdown(const wchar_t* trace);
void CheckAbandon(const wchar_t* trace, const wchar_t* faultsDll);
// A refused power-off, the refusal injected into the program by the DLL at faultsDll.
void CheckRefusal(const wchar_t* trace, const wchar_t* faultsDll);
// Plugging in and unplugging before and during a countdown, on a Modern Standby machine made by
// the DLL at faultsDll.
void CheckPowerSource(const wchar_t* trace, const wchar_t* faultsDll);

// The link labels, watched through the relay trace of ShellExecuteW.
void CheckLinks(const wchar_t* trace);

// The window at the prefix's DPI, then (when not 0) moved to a monitor of another.
void CheckScaledLayout(UINT movedToDpi);

}  // namespace driver
