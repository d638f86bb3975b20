// The main window described as data: caption, size and every control with its place, initial
// text, and the event bound to it with its handler. Both platform layers build their window from
// this table, so a coordinate or a caption is written only here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/controls.h"

enum class ControlKind : uint8_t { Label, EditBox, RadioButton, PushButton, Timer };

// The control events the program listens to. Every other event of every control is ignored.
enum class ControlEvent : uint8_t {
    None,
    Clicked,             // push button clicked (mouse or space bar)
    LeftButtonPressed,   // left mouse button pressed on the control (not a double click)
    LeftButtonReleased,  // left mouse button released on the control
    PeriodElapsed,       // timer period elapsed
};

// The handler an event runs, by the name of its function (scheduler/, ui/site_link.h), which
// DispatchControlEvent (ui/event_dispatch.h) calls. Named rather than pointed to, so that the
// table links without the handlers and what they call: a tool that reads only the window's
// geometry and texts (the Windows test driver) needs none of them.
enum class Handler : uint8_t {
    NoHandler,
    OnConfirmClicked,
    OnCountdownTick,
    OnSiteLinkPressed,   // a mouse handler: gets the pointer position and the keys
    OnSiteLinkReleased,  // a mouse handler: gets the pointer position and the keys
};

struct ControlSpec {
    Control control;
    std::string_view name;  // the layout name, UTF-8
    ControlKind kind;
    Rect rect;                     // client-area pixels; zero for the timer
    std::string_view initialText;  // UTF-8; empty for edit boxes, radio buttons and the timer
    ControlEvent event;
    Handler handler;  // what the event runs
};

// The caption ends with the maker's instant-messaging account number.
inline constexpr std::string_view kWindowCaption = "Brelvo_定时关机小程序-qq800012345";
inline constexpr std::string_view kNoticeCaption = "信息：";
// The maker's site, opened by both link labels.
inline constexpr std::string_view kSiteUrl = "https://brelvo.example.com/";

// Outer size of the window on Windows, frame included. Not resizable.
inline constexpr int32_t kWindowWidth = 424;
inline constexpr int32_t kWindowHeight = 217;
// The client area that frame leaves with the classic metrics (3 px borders, 23 px title bar):
// the Linux window, which has no Win32 frame, uses it as its fixed content size.
inline constexpr int32_t kClientWidth = 418;
inline constexpr int32_t kClientHeight = 188;

// Every control in the order of the window's rows.
std::span<const ControlSpec> Controls();

// The control's row of the table. Every Control has one.
const ControlSpec& SpecOf(Control control);

// Tab and Shift+Tab cycle through these; labels and the timer never take the focus.
inline constexpr std::array kTabOrder = {
    Control::按钮1,   Control::编辑框1, Control::单选框1,
    Control::单选框2, Control::编辑框2, Control::编辑框3,
};

// Who names each focusable control for screen readers. Names are made only from the window's
// own texts: the label that says what the control is for, then the label that gives its unit.
struct ControlNaming {
    Control control;
    std::optional<Control> label;  // none where the control's own caption names it (按钮1)
    std::optional<Control> unit;   // the unit after an edit box, which also tells 点 from 分
};

inline constexpr std::array kNaming = {
    ControlNaming{Control::按钮1, std::nullopt, std::nullopt},
    ControlNaming{Control::编辑框1, Control::标签1, Control::标签2},
    ControlNaming{Control::单选框1, Control::标签11, std::nullopt},
    ControlNaming{Control::单选框2, Control::标签12, std::nullopt},
    ControlNaming{Control::编辑框2, Control::标签4, Control::标签3},
    ControlNaming{Control::编辑框3, Control::标签4, Control::标签5},
};

// What a screen reader announces as the control's name: its naming label's text and its unit's,
// separated by a space, or the control's own caption. Empty for a control without a name.
std::string AccessibleName(Control control);

// The one label tied to a focusable control (on Windows the static stacked just before an edit
// box, whose text MSAA takes as the box's name; the Qt window ties none, since Orca would speak
// a tied label's text in place of the control's name): its naming label, or its unit
// where an earlier control of the Tab order already took that label. A label is tied to at most
// one control.
std::optional<Control> TiedLabel(Control control);

// Top-left corner that centres an outer window on a screen, each half truncated toward zero.
Point CentredOrigin(int32_t screenWidth, int32_t screenHeight);
