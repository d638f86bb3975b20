// Running the handler the layout table binds to a control's event. The platform layers report
// the events they see; which of them matter is decided here, from the table.
#pragma once

#include <cstdint>

#include "ui/controls.h"
#include "ui/layout.h"

// The keys held during a mouse event, as a mask.
inline constexpr uint32_t kKeyCtrl = 1;
inline constexpr uint32_t kKeyShift = 2;
inline constexpr uint32_t kKeyAlt = 4;

// Runs the handler bound to this event of this control, if any; returns whether one ran. x and
// y are in the control's client coordinates; mouse handlers receive them and the keys.
bool DispatchControlEvent(Control control,
                          ControlEvent event,
                          int32_t x = 0,
                          int32_t y = 0,
                          uint32_t keys = 0);
