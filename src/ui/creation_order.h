// Used by the Windows window only: the order in which it creates its controls, which on Windows
// is also their z-order, and so the order MSAA and the dialog manager walk them in.
#pragma once

#include <array>

#include "ui/controls.h"

// The Tab order, each edit box right after its tied label (MSAA names an edit box after the
// static just before it), then the other labels in table order. The timer is not a window and
// is left out. The two radio buttons stay next to each other, so that they remain one group for
// the arrow keys.
std::array<Control, kControlCount - 1> CreationOrder();
