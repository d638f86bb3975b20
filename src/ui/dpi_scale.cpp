/*
 * Scales 96-DPI layout values to a screen's DPI through one integer rounding routine.
 */
#include "ui/dpi_scale.h"

#include "ui/layout.h"

int32_t ScaleForDpi(int32_t value, uint32_t dpi, uint32_t fromDpi) {
    if (fromDpi == 0) {
        return value;
    }
    // In 64 bits, so that no table value times any DPI overflows.
    const int64_t product = static_cast<int64_t>(value) * dpi;
    const int64_t half = fromDpi / 2;
    // At 144 DPI, 1 gives (144 + 48) / 96 = 2 and −1 gives (−144 − 48) / 96 = −2, so halves round
    // away from zero.
    const int64_t rounded = product >= 0 ? (product + half) / fromDpi : (product - half) / fromDpi;
    return static_cast<int32_t>(rounded);
}

Rect ScaleForDpi(const Rect& rect, uint32_t dpi) {
    const int32_t left = ScaleForDpi(rect.left, dpi);
    const int32_t top = ScaleForDpi(rect.top, dpi);
    // 标签3's right edge and 编辑框3's left edge are both 176 in the table, so both scale to the same
    // value.
    return {left, top, ScaleForDpi(rect.left + rect.width, dpi) - left,
            ScaleForDpi(rect.top + rect.height, dpi) - top};
}

Rect WindowRectForDpi(int32_t screenWidth, int32_t screenHeight, uint32_t dpi) {
    const int32_t width = ScaleForDpi(kWindowWidth, dpi);
    const int32_t height = ScaleForDpi(kWindowHeight, dpi);
    return {(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
}
