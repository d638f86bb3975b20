#include "ui/window_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/layout.h"

namespace {

TEST(WindowFont, PreferredFamiliesComeBestFirstWhateverTheInstalledOrder) {
    const std::vector<std::string> installed = {"DejaVu Sans", "Noto Sans CJK SC",
                                                "Noto Sans Mono CJK SC", "Noto Sans CJK JP",
                                                "WenQuanYi Zen Hei Mono"};
    EXPECT_EQ(FontFamiliesToUse(installed),
              (std::vector<std::string_view>{"WenQuanYi Zen Hei Mono", "Noto Sans Mono CJK SC",
                                             "Noto Sans CJK SC"}));
    // Japanese or other faces never stand in: they would bring the wrong glyph shapes.
    EXPECT_TRUE(
        FontFamiliesToUse(std::vector<std::string>{"Noto Sans CJK JP", "DejaVu Sans"}).empty());
}

TEST(WindowFont, EveryTableTextAndTheWidestCountMustFit) {
    const std::vector<TextRoom> texts = TextsThatMustFit();
    size_t labelsAndButtons = 0;
    for (const ControlSpec& spec : Controls()) {
        if (!spec.initialText.empty()) {
            ++labelsAndButtons;
        }
    }
    ASSERT_EQ(texts.size(), labelsAndButtons + 1);
    const auto roomOf = [&](std::string_view text) {
        for (const TextRoom& room : texts) {
            if (room.text == text) {
                return room.width;
            }
        }
        return -1;
    };
    EXPECT_EQ(roomOf("18000"), 32);
    EXPECT_EQ(roomOf("88888"), 32);
    EXPECT_EQ(roomOf("Brelvo官网"), 60);
    EXPECT_EQ(roomOf("确认设定"), 100);
}

// A face measured like a real one: each glyph's advance rounded to whole pixels after the
// stretch, so that widths do not shrink in proportion.
int32_t RoundedWidth(std::string_view text, int32_t stretch, int32_t advanceTimes100) {
    return static_cast<int32_t>(text.size()) * ((advanceTimes100 * stretch + 9999) / 10000);
}

TEST(WindowFont, StretchIsTheWidestAtWhichEverythingFits) {
    struct Case {
        const char* what;
        int32_t advanceTimes100;  // per character, at stretch 100
        int32_t expected;
    };
    const TextRoom rooms[] = {{"18000", 32}, {"ab", 20}};
    const Case cases[] = {
        {"half-width digits fit as they are", 600, 100},
        {"6.4 px digits", 640, 93},
        {"7.6 px digits: rounding needs more than the proportion", 760, 78},
        {"far too wide: the floor", 2000, kMinFontStretch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto measure = [&](std::string_view text, int32_t stretch) {
            return RoundedWidth(text, stretch, c.advanceTimes100);
        };
        const int32_t stretch = StretchToFit(rooms, measure);
        EXPECT_EQ(stretch, c.expected);
        if (stretch > kMinFontStretch) {
            EXPECT_LE(measure("18000", stretch), 32);
            EXPECT_GT(measure("18000", stretch + 1), 32) << "could be wider";
        }
    }
}

}  // namespace
