// Used by the Linux window only: its font, where the platform does not give the design font.
// Which installed faces to use, and how far to condense a face whose digits are wider than the
// layout allows. The layout was drawn for a 12 px CJK UI font whose Latin letters and digits are
// half-width: "18000" is 30 px in the 32 px 标签7 and "Brelvo官网" exactly fills its 60 px.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int32_t kFontPixelSize = 12;

// Best first. The first two reproduce the design metrics exactly (half-width Latin, 12 px Han);
// the rest are Simplified Chinese faces with proportional Latin, condensed to fit. Each one also
// fixes the Han glyph shapes to the mainland forms, whatever the locale says.
inline constexpr std::string_view kPreferredFontFamilies[] = {
    "WenQuanYi Zen Hei Mono",    // fonts-wqy-zenhei
    "Noto Sans Mono CJK SC",     // fonts-noto-cjk
    "WenQuanYi Micro Hei Mono",  // fonts-wqy-microhei
    "Noto Sans CJK SC",          // fonts-noto-cjk
    "Source Han Sans SC",
    "WenQuanYi Zen Hei",  // fonts-wqy-zenhei
    "WenQuanYi Micro Hei",
    "Droid Sans Fallback",  // fonts-droid-fallback
};

// The preferred families that are installed, best first; empty when none is, and the window
// then keeps the desktop's font (condensed to fit).
std::vector<std::string_view> FontFamiliesToUse(std::span<const std::string> installed);

// A text of the window and the width it has to fit in.
struct TextRoom {
    std::string_view text;
    int32_t width;
};

// Every text of the layout table in its control's width, and the widest five-digit count in
// 标签7 (counts of six or more digits are cut at its right edge, as any long text is).
std::vector<TextRoom> TextsThatMustFit();

// Measures a text's width in pixels in the window's font condensed to a stretch (percent).
using MeasureText = std::function<int32_t(std::string_view text, int32_t stretch)>;

// The widest font stretch, in percent, at which every text fits its room: 100 when they all fit
// already, never below kMinFontStretch. Glyph widths are rounded to whole pixels, so a text
// does not shrink in proportion: each candidate is measured again.
inline constexpr int32_t kMinFontStretch = 50;
int32_t StretchToFit(std::span<const TextRoom> rooms, const MeasureText& measure);
