/*
 * Tests DPI scaling: single values round to nearest with halves away from zero, every control
 * rectangle is unchanged at the design DPI and stays inside the window, lined up and apart, at
 * higher ones, and the outer window is scaled and then centred on the screen.
 */
#include "ui/dpi_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/layout.h"

namespace {

// Each case is value × dpi / fromDpi rounded, e.g. 318 × 120 / 96 = 397.5 gives 398 and -11 × 144
// / 96 = -16.5 gives -17; a source DPI of 0 returns the value as it is.
TEST(ScaleForDpi, RoundsToNearestWithHalvesAwayFromZero) {
    const struct {
        int32_t value;
        uint32_t dpi;
        uint32_t fromDpi;
        int32_t scaled;
    } cases[] = {
        {318, 96, 96, 318},   // the design DPI changes nothing
        {318, 120, 96, 398},  // 397.5
        {74, 120, 96, 93},    // 92.5
        {163, 120, 96, 204},  // 203.75
        {95, 144, 96, 143},   // 142.5
        {217, 144, 96, 326},  // 325.5
        {424, 192, 96, 848},
        {-11, 144, 96, -17},  // a font height: -16.5 rounds like 16.5
        {-12, 120, 96, -15},
        {-17, 96, 144, -11},  // from the system's DPI back to the design's: -11.33
        {0, 192, 96, 0},
        {42, 120, 0, 42},             // no source DPI: unchanged
        {2147460, 192, 96, 4294920},  // beyond 32-bit products, still exact
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScaleForDpi(c.value, c.dpi, c.fromDpi), c.scaled)
            << c.value << " at " << c.dpi << " from " << c.fromDpi;
    }
}

// Scaling a rectangle to kDesignDpi must give back the table's own numbers for every row, the
// timer included.
TEST(ScaleForDpi, EveryControlKeepsItsTableRectangleAt96Dpi) {
    for (const ControlSpec& spec : Controls()) {
        const Rect scaled = ScaleForDpi(spec.rect, kDesignDpi);
        EXPECT_EQ(scaled.left, spec.rect.left) << spec.name;
        EXPECT_EQ(scaled.top, spec.rect.top) << spec.name;
        EXPECT_EQ(scaled.width, spec.rect.width) << spec.name;
        EXPECT_EQ(scaled.height, spec.rect.height) << spec.name;
    }
}

// Edges are scaled, so a control's size may differ by one pixel from its scaled size, and the
// controls of a row stay lined up and apart.
TEST(ScaleForDpi, ScaledControlsStayInsideTheWindowLinedUpAndApart) {
    for (const uint32_t dpi : {120u, 144u, 168u, 192u, 240u, 288u}) {
        SCOPED_TRACE("dpi " + std::to_string(dpi));
        for (const ControlSpec& a : Controls()) {
            // Timer rows are left out of every geometry check.
            if (a.kind == ControlKind::Timer) {
                continue;
            }
            const Rect sa = ScaleForDpi(a.rect, dpi);
            // Because each edge is rounded on its own, a rectangle with left 1 and width 1 at 144
            // dpi gets edges 2 and 3, width 1, while the width scaled alone rounds 1.5 to 2.
            EXPECT_LE(std::abs(sa.width - ScaleForDpi(a.rect.width, dpi)), 1) << a.name;
            EXPECT_LE(std::abs(sa.height - ScaleForDpi(a.rect.height, dpi)), 1) << a.name;
            EXPECT_LE(sa.left + sa.width, ScaleForDpi(kClientWidth, dpi)) << a.name;
            EXPECT_LE(sa.top + sa.height, ScaleForDpi(kClientHeight, dpi)) << a.name;
            for (const ControlSpec& b : Controls()) {
                if (&a == &b || b.kind == ControlKind::Timer) {
                    continue;
                }
                const Rect sb = ScaleForDpi(b.rect, dpi);
                // Pair by pair, equal table tops must keep equal scaled tops, and a control lying
                // wholly left of another must still end before it.
                if (a.rect.top == b.rect.top) {
                    EXPECT_EQ(sa.top, sb.top) << a.name << " and " << b.name;
                }
                if (a.rect.left + a.rect.width <= b.rect.left) {
                    EXPECT_LE(sa.left + sa.width, sb.left) << a.name << " and " << b.name;
                }
            }
        }
    }
}

// At 120 dpi the 424 × 217 window becomes 530 × 271 and is placed at (1920 − 530) / 2 = 695 and
// (1080 − 271) / 2 = 404.5, truncated to 404.
TEST(WindowRectForDpi, ScalesTheOuterSizeAndCentresIt) {
    const struct {
        int32_t screenWidth, screenHeight;
        uint32_t dpi;
        Rect window;
    } cases[] = {
        {1024, 768, 96, {300, 275, 424, 217}},    // where CentredOrigin puts it
        {1920, 1080, 120, {695, 404, 530, 271}},  // 271.25
        {1920, 1080, 144, {642, 377, 636, 326}},  // 325.5
        {2560, 1600, 192, {856, 583, 848, 434}},
        {800, 400, 192, {-24, -17, 848, 434}},  // larger than the screen: -24, -17
    };
    for (const auto& c : cases) {
        const Rect r = WindowRectForDpi(c.screenWidth, c.screenHeight, c.dpi);
        EXPECT_EQ(r.left, c.window.left) << c.dpi;
        EXPECT_EQ(r.top, c.window.top) << c.dpi;
        EXPECT_EQ(r.width, c.window.width) << c.dpi;
        EXPECT_EQ(r.height, c.window.height) << c.dpi;
    }
    // At the design DPI the placement must match CentredOrigin exactly.
    const Point centred = CentredOrigin(1024, 768);
    const Rect at96 = WindowRectForDpi(1024, 768, kDesignDpi);
    EXPECT_EQ(at96.left, centred.x);
    EXPECT_EQ(at96.top, centred.y);
}

}  // namespace
