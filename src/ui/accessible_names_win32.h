// Names for screen readers where a control's own window text does not say what it is for.
#pragma once

#include <array>

#include "ui/controls.h"
#include "ui/window_handle_win32.h"

// After the controls exist, given each control's child window (null for none): asks the
// system's accessibility layer to announce each focusable control by its full name from the
// layout table. Where that layer cannot (no COM, or an accessibility layer without Dynamic
// Annotation), nothing else changes and MSAA's own rule still names each edit box after the
// label stacked just before it.
void AnnotateAccessibleNames(const std::array<WindowHandle, kControlCount>& controlWindows);

// While the controls still exist: withdraws the names again.
void ClearAccessibleNames();
