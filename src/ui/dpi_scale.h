// Used by the Windows window only (Qt scales by the device pixel ratio itself). The layout table
// is in the pixels of a 96-DPI screen; a window on a screen of another DPI scales it with these,
// so that the whole window, its controls and its font keep their proportions; at 96 DPI every
// value comes back unchanged.
#pragma once

#include <cstdint>

#include "ui/controls.h"

inline constexpr uint32_t kDesignDpi = 96;

// value × dpi ÷ fromDpi, rounded to the nearest integer with halves away from zero (as Win32's
// MulDiv rounds), so that a negative font height scales like a positive one. A fromDpi of 0
// leaves the value as it is.
int32_t ScaleForDpi(int32_t value, uint32_t dpi, uint32_t fromDpi = kDesignDpi);

// A table rectangle at this DPI. The edges are scaled, not the width and height, so that two
// controls whose edges meet or line up in the table still do at every DPI.
Rect ScaleForDpi(const Rect& rect, uint32_t dpi);

// The outer window at this DPI: the table's outer size scaled, centred on a screen of this size
// in physical pixels (each half truncated toward zero, as CentredOrigin does).
Rect WindowRectForDpi(int32_t screenWidth, int32_t screenHeight, uint32_t dpi);
