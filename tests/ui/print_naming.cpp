// Prints, for each focusable control in Tab order, what a screen reader must find: one line of
// tab-separated fields, layout name, kind, rectangle (left top width height), accessible name
// and the text of the label tied to it ("" when none). The AT-SPI test reads its expectations
// from here, so they come from the layout table and never drift from it.
#include <cstdio>
#include <optional>
#include <string>

#include "ui/layout.h"

namespace {

const char* KindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label:
            return "label";
        case ControlKind::EditBox:
            return "edit";
        case ControlKind::RadioButton:
            return "radio";
        case ControlKind::PushButton:
            return "button";
        case ControlKind::Timer:
            return "timer";
    }
    return "";
}

}  // namespace

int main() {
    for (const Control control : kTabOrder) {
        const ControlSpec& spec = SpecOf(control);
        const std::optional<Control> tied = TiedLabel(control);
        const std::string tiedText = tied ? std::string(SpecOf(*tied).initialText) : "";
        std::printf("%.*s\t%s\t%d %d %d %d\t%s\t%s\n", static_cast<int>(spec.name.size()),
                    spec.name.data(), KindName(spec.kind), spec.rect.left, spec.rect.top,
                    spec.rect.width, spec.rect.height, AccessibleName(control).c_str(),
                    tiedText.c_str());
    }
    return 0;
}
