/*
 * Fills the Windows creation order in two passes: first the Tab order with tied labels, then the
 * remaining controls other than the timer.
 */
#include "ui/creation_order.h"

#include <algorithm>
#include <optional>

#include "ui/layout.h"

std::array<Control, kControlCount - 1> CreationOrder() {
    std::array<Control, kControlCount - 1> order{};
    auto next = order.begin();
    for (const Control control : kTabOrder) {
        const std::optional<Control> label = TiedLabel(control);
        // Only edit boxes get a label in front of them, so 编辑框3 is preceded by 标签5, because 标签4
        // went to 编辑框2.
        if (SpecOf(control).kind == ControlKind::EditBox && label) {
            *next++ = *label;
        }
        *next++ = control;
    }
    for (const ControlSpec& spec : Controls()) {
        if (spec.kind != ControlKind::Timer &&
            std::find(order.begin(), next, spec.control) == next) {
            *next++ = spec.control;
        }
    }
    return order;
}
