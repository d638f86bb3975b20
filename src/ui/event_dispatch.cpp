/*
 * Maps a control's event to the handler named in its table row and calls that handler.
 */
#include "ui/event_dispatch.h"

#include "scheduler/countdown.h"
#include "scheduler/schedule_entry.h"
#include "ui/site_link.h"

bool DispatchControlEvent(Control control,
                          ControlEvent event,
                          int32_t x,
                          int32_t y,
                          uint32_t keys) {
    const ControlSpec& spec = SpecOf(control);
    // Only the one event the row binds counts: a LeftButtonPressed on 按钮1 returns false, because
    // its row expects Clicked.
    if (event == ControlEvent::None || event != spec.event) {
        return false;
    }
    switch (spec.handler) {
        case Handler::NoHandler:
            return false;
        case Handler::OnConfirmClicked:
            OnConfirmClicked();
            return true;
        case Handler::OnCountdownTick:
            OnCountdownTick();
            return true;
        case Handler::OnSiteLinkPressed:
            OnSiteLinkPressed(x, y, keys);
            return true;
        case Handler::OnSiteLinkReleased:
            OnSiteLinkReleased(x, y, keys);
            return true;
    }
    // Reached only for a Handler value outside the enum's named cases.
    return false;
}
