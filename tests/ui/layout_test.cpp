/*
 * Tests the control table and the event bindings: geometry inside the client area without overlap,
 * unique names, which rows carry initial text, the Tab order, window centring, accessible names
 * and tied labels, the caption's format, and which events reach a handler, as seen through the
 * recording fakes.
 */
#include "ui/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/countdown_state.h"
#include "fakes.h"
#include "ui/event_dispatch.h"

namespace {

TEST(Layout, EveryControlInsideTheClientAreaAndNoneOverlapping) {
    const auto controls = Controls();
    for (const ControlSpec& a : controls) {
        if (a.kind == ControlKind::Timer) {
            continue;
        }
        SCOPED_TRACE(std::string(a.name));
        EXPECT_GE(a.rect.left, 0);
        EXPECT_GE(a.rect.top, 0);
        EXPECT_LE(a.rect.left + a.rect.width, kClientWidth);
        EXPECT_LE(a.rect.top + a.rect.height, kClientHeight);
        for (const ControlSpec& b : controls) {
            if (&a == &b || b.kind == ControlKind::Timer) {
                continue;
            }
            // Two rectangles are apart when one lies wholly left, right, above or below the other;
            // edges that only touch count as apart, since a right or bottom edge is exclusive.
            const bool apart = a.rect.left + a.rect.width <= b.rect.left ||
                               b.rect.left + b.rect.width <= a.rect.left ||
                               a.rect.top + a.rect.height <= b.rect.top ||
                               b.rect.top + b.rect.height <= a.rect.top;
            EXPECT_TRUE(apart) << "overlaps " << b.name;
        }
    }
}

TEST(Layout, NamesAreUniqueAndLookupFindsEachRow) {
    std::set<std::string_view> names;
    for (const ControlSpec& spec : Controls()) {
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        // SpecOf must return the very row, not a copy, so addresses are compared.
        EXPECT_EQ(&SpecOf(spec.control), &spec);
    }
    // Counts every row, the timer among them; adding or removing a control changes this number.
    EXPECT_EQ(names.size(), 19u);
}

TEST(Layout, OnlyLabelsAndTheButtonHaveInitialText) {
    for (const ControlSpec& spec : Controls()) {
        const bool hasText = !spec.initialText.empty();
        const bool shouldHave =
            spec.kind == ControlKind::Label || spec.kind == ControlKind::PushButton;
        EXPECT_EQ(hasText, shouldHave) << spec.name;
    }
    // 标签7 is the caption the timer tick rewrites, as the last test shows; it starts at 18000.
    EXPECT_EQ(SpecOf(Control::标签7).initialText, "18000");
}

TEST(Layout, TabOrderHoldsEveryFocusableControlOnce) {
    std::set<Control> inOrder(kTabOrder.begin(), kTabOrder.end());
    EXPECT_EQ(inOrder.size(), kTabOrder.size());
    for (const ControlSpec& spec : Controls()) {
        // Everything but labels and the timer appears exactly once in kTabOrder, and the button
        // comes first.
        const bool focusable = spec.kind != ControlKind::Label && spec.kind != ControlKind::Timer;
        EXPECT_EQ(inOrder.count(spec.control) == 1, focusable) << spec.name;
    }
    EXPECT_EQ(kTabOrder.front(), Control::按钮1);
}

TEST(Layout, WindowIsCentredWithHalvesTruncatedTowardZero) {
    // The origin is (screen − 424) / 2 and (screen − 217) / 2, truncated: 1025 gives 601 / 2 =
    // 300, and 769 gives 552 / 2 = 276.
    const struct {
        int32_t width, height;
        Point origin;
    } cases[] = {
        {1024, 768, {300, 275}}, {1920, 1080, {748, 431}}, {1025, 769, {300, 276}},
        {424, 217, {0, 0}},      {401, 200, {-11, -8}},  // smaller than the window: -11.5 and -8.5
                                                         // truncate to -11, -8
    };
    for (const auto& c : cases) {
        const Point p = CentredOrigin(c.width, c.height);
        EXPECT_EQ(p.x, c.origin.x) << c.width;
        EXPECT_EQ(p.y, c.origin.y) << c.height;
    }
}

// A screen reader user hears these names; each must say what to type or choose.
TEST(AccessibleNames, EveryFocusableControlHasADistinctNameFromTheWindowsOwnTexts) {
    // Each focusable control's name must match exactly, and the set check requires as many
    // distinct names as there are Tab stops.
    const struct {
        Control control;
        std::string_view name;
    } cases[] = {
        {Control::按钮1, "确认设定"},          {Control::编辑框1, "当前时间延后 分钟后"},
        {Control::单选框1, "类型1"},           {Control::单选框2, "类型2"},
        {Control::编辑框2, "指定关机时间 点"}, {Control::编辑框3, "指定关机时间 分"},
    };
    std::set<std::string> names;
    for (const auto& c : cases) {
        EXPECT_EQ(AccessibleName(c.control), c.name) << SpecOf(c.control).name;
        names.insert(AccessibleName(c.control));
    }
    EXPECT_EQ(names.size(), kTabOrder.size());
    // The naming table covers the focusable controls in Tab order, and only labels name them.
    ASSERT_EQ(kNaming.size(), kTabOrder.size());
    for (size_t i = 0; i < kNaming.size(); ++i) {
        EXPECT_EQ(kNaming[i].control, kTabOrder[i]);
        for (const std::optional<Control>& part : {kNaming[i].label, kNaming[i].unit}) {
            if (part) {
                EXPECT_EQ(SpecOf(*part).kind, ControlKind::Label) << SpecOf(*part).name;
            }
        }
    }
    // A label that names no control gets an empty name.
    EXPECT_EQ(AccessibleName(Control::标签7), "");
}

// Each label is tied to at most one control: 标签4 names both time boxes, so the minute box is
// tied to its unit.
TEST(AccessibleNames, EachFocusableControlIsTiedToALabelOfItsOwnName) {
    // The button has no tied label and a label is tied to nothing itself; 编辑框3 is tied to 标签5
    // because 标签4 is already tied to 编辑框2.
    const struct {
        Control control;
        std::optional<Control> tied;
    } cases[] = {
        {Control::按钮1, std::nullopt},      {Control::编辑框1, Control::标签1},
        {Control::单选框1, Control::标签11}, {Control::单选框2, Control::标签12},
        {Control::编辑框2, Control::标签4},  {Control::编辑框3, Control::标签5},
        {Control::标签1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TiedLabel(c.control), c.tied) << SpecOf(c.control).name;
    }
}

TEST(Layout, CaptionEndsWithTheAccountNumber) {
    // Any non-empty run of digits after the prefix passes, so the number itself is not pinned.
    const std::string_view prefix = "Brelvo_定时关机小程序-qq";
    ASSERT_TRUE(kWindowCaption.starts_with(prefix));
    const std::string_view number = kWindowCaption.substr(prefix.size());
    ASSERT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string_view::npos);
}

class EventBindingTest : public ::testing::Test {
   protected:
    // Each test starts from the layout's captions, with no notices, no opened URLs and a zero
    // countdown.
    void SetUp() override { ResetFakes(); }
};

// Only the four events of the table have handlers; everything else a platform reports is
// ignored.
TEST_F(EventBindingTest, OnlyTheBoundEventsRunAHandler) {
    // 标签9 opens on a press and 标签10 on a release; the other button edge on either label, and these
    // events on other controls, return false and open nothing.
    const struct {
        Control control;
        ControlEvent event;
        bool runs;
        size_t urlsOpened;
    } cases[] = {
        {Control::标签9, ControlEvent::LeftButtonPressed, true, 1},
        {Control::标签9, ControlEvent::LeftButtonReleased, false, 0},
        {Control::标签10, ControlEvent::LeftButtonReleased, true, 1},
        {Control::标签10, ControlEvent::LeftButtonPressed, false, 0},
        {Control::标签7, ControlEvent::LeftButtonPressed, false, 0},
        {Control::标签1, ControlEvent::LeftButtonReleased, false, 0},
        {Control::按钮1, ControlEvent::LeftButtonPressed, false, 0},
        {Control::编辑框1, ControlEvent::Clicked, false, 0},
        {Control::时钟1_倒计时, ControlEvent::Clicked, false, 0},
        {Control::标签9, ControlEvent::None, false, 0},
    };
    for (const auto& c : cases) {
        // Resetting for each case keeps each URL count to that case alone.
        ResetFakes();
        // The pointer position and the Ctrl key are passed in, but only the control and the event
        // decide the return value, which tells whether a handler ran.
        EXPECT_EQ(DispatchControlEvent(c.control, c.event, 5, 5, kKeyCtrl), c.runs)
            << SpecOf(c.control).name;
        EXPECT_EQ(fakeWindow.openedUrls.size(), c.urlsOpened) << SpecOf(c.control).name;
        EXPECT_TRUE(fakeWindow.notices.empty());
    }
}

TEST_F(EventBindingTest, LinksOpenTheSiteWhateverThePointerAndKeys) {
    // Coordinates and keys, from none to all three modifiers, make no difference: each link opens
    // kSiteUrl once.
    DispatchControlEvent(Control::标签9, ControlEvent::LeftButtonPressed, 0, 0, 0);
    DispatchControlEvent(Control::标签10, ControlEvent::LeftButtonReleased, 94, 19,
                         kKeyCtrl | kKeyShift | kKeyAlt);
    EXPECT_EQ(fakeWindow.openedUrls,
              (std::vector<std::string>{std::string(kSiteUrl), std::string(kSiteUrl)}));
}

TEST_F(EventBindingTest, ButtonClickConfirmsAndTimerTicks) {
    // With no type chosen, confirming posts this notice, and the dispatch still reports that a
    // handler ran.
    EXPECT_TRUE(DispatchControlEvent(Control::按钮1, ControlEvent::Clicked));
    EXPECT_EQ(fakeWindow.notices, std::vector<std::string>{"请先选择类型"});

    // With CountdownSeconds set directly to 2, the tick writes 2 into 标签7's caption.
    CountdownSeconds = 2;
    EXPECT_TRUE(DispatchControlEvent(Control::时钟1_倒计时, ControlEvent::PeriodElapsed));
    EXPECT_EQ(fakeWindow.captions[Control::标签7], "2");
}

}  // namespace
