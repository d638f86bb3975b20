#include "ui/window_font.h"

#include <algorithm>

#include "ui/layout.h"

std::vector<std::string_view> FontFamiliesToUse(std::span<const std::string> installed) {
    std::vector<std::string_view> families;
    for (const std::string_view family : kPreferredFontFamilies) {
        if (std::find(installed.begin(), installed.end(), family) != installed.end()) {
            families.push_back(family);
        }
    }
    return families;
}

std::vector<TextRoom> TextsThatMustFit() {
    std::vector<TextRoom> texts;
    for (const ControlSpec& spec : Controls()) {
        if (!spec.initialText.empty()) {
            texts.push_back({spec.initialText, spec.rect.width});
        }
    }
    texts.push_back({"88888", SpecOf(Control::标签7).rect.width});
    return texts;
}

int32_t StretchToFit(std::span<const TextRoom> rooms, const MeasureText& measure) {
    // The narrowest stretch any text asks for, measured at this one; itself when all fit.
    const auto narrowest = [&](int32_t stretch) {
        int32_t next = stretch;
        for (const TextRoom& room : rooms) {
            const int32_t width = measure(room.text, stretch);
            if (width > room.width) {
                const auto proportional =
                    static_cast<int32_t>(int64_t{stretch} * room.width / width);
                next = std::min({next, proportional, stretch - 1});
            }
        }
        return std::max(next, kMinFontStretch);
    };
    // Down in proportion until everything fits; rounding makes that an underestimate, so then
    // back up one percent at a time while everything still fits.
    int32_t stretch = 100;
    for (int32_t next = narrowest(stretch); next != stretch; next = narrowest(stretch)) {
        stretch = next;
    }
    while (stretch < 100 && narrowest(stretch + 1) == stretch + 1) {
        ++stretch;
    }
    return stretch;
}
