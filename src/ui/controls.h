// The main window's controls by name, and the plain geometry the window is described in. This
// is all a handler or a tool needs to name a control; the layout table (ui/layout.h) says where
// each one is and what it shows.
#pragma once

#include <cstddef>
#include <cstdint>

// One per row of the layout table, in the table's order.
enum class Control : uint8_t {
    标签1,
    编辑框1,
    标签2,
    单选框1,
    标签11,
    标签4,
    编辑框2,
    标签3,
    编辑框3,
    标签5,
    单选框2,
    标签12,
    标签6,
    标签7,
    标签8,
    按钮1,
    标签9,
    标签10,
    时钟1_倒计时,
};

inline constexpr size_t kControlCount = static_cast<size_t>(Control::时钟1_倒计时) + 1;

struct Rect {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

struct Point {
    int32_t x;
    int32_t y;
};
