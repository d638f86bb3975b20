// What the Linux window operations promise beyond their declarations in ui/window_ops.h.
#pragma once

// Width of a notice at least: its caption, the window manager's buttons and some room. A
// message box sizes itself to its text; a two-character caption then sits in a title bar so
// narrow that window managers elide it or cover it with their buttons.
inline constexpr int kNoticeMinWidth = 240;
