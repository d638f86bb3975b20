/*
 * Holds the control table in Control order, so lookups can index it directly. From kNaming and the
 * table's texts it derives screen-reader names and tied labels. It also gives the window origin
 * that centres the window on a screen.
 */
#include "ui/layout.h"

namespace {

using enum Control;
using enum ControlKind;
using enum ControlEvent;
using enum Handler;

// By row of the window, top to bottom, left to right.
// clang-format off
constexpr ControlSpec kControls[] = {
    {标签1,   "标签1",   Label,       {16, 16, 80, 20},    "当前时间延后", None, NoHandler},
    {编辑框1, "编辑框1", EditBox,     {104, 16, 64, 20},   "",             None, NoHandler},
    {标签2,   "标签2",   Label,       {184, 16, 56, 20},   "分钟后",       None, NoHandler},
    {单选框1, "单选框1", RadioButton, {318, 16, 30, 20},   "",             None, NoHandler},
    {标签11,  "标签11",  Label,       {360, 16, 40, 20},   "类型1",        None, NoHandler},
    {标签4,   "标签4",   Label,       {16, 74, 80, 20},    "指定关机时间", None, NoHandler},
    {编辑框2, "编辑框2", EditBox,     {104, 74, 40, 20},   "",             None, NoHandler},
    {标签3,   "标签3",   Label,       {152, 74, 24, 20},   "点",           None, NoHandler},
    {编辑框3, "编辑框3", EditBox,     {176, 74, 40, 20},   "",             None, NoHandler},
    {标签5,   "标签5",   Label,       {224, 74, 24, 20},   "分",           None, NoHandler},
    {单选框2, "单选框2", RadioButton, {318, 74, 30, 20},   "",             None, NoHandler},
    {标签12,  "标签12",  Label,       {360, 74, 40, 20},   "类型2",        None, NoHandler},
    {标签6,   "标签6",   Label,       {16, 112, 136, 30},  "距离自动关机时间倒计时", None, NoHandler},
    {标签7,   "标签7",   Label,       {168, 112, 32, 30},  "18000",        None, NoHandler},
    {标签8,   "标签8",   Label,       {208, 112, 24, 30},  "秒",           None, NoHandler},
    {按钮1,   "按钮1",   PushButton,  {288, 112, 100, 30}, "确认设定",     Clicked, OnConfirmClicked},
    {标签9,   "标签9",   Label,       {74, 163, 60, 20},   "Brelvo官网",   LeftButtonPressed, OnSiteLinkPressed},
    {标签10,  "标签10",  Label,       {176, 163, 95, 20},  "微博：Tavrin", LeftButtonReleased, OnSiteLinkReleased},
    {时钟1_倒计时, "时钟1_倒计时", Timer, {0, 0, 0, 0},     "",             PeriodElapsed, OnCountdownTick},
};
// clang-format on

// The table is indexed by the enum; this keeps the two in step.
constexpr bool TableFollowsEnum() {
    for (size_t i = 0; i < std::size(kControls); ++i) {
        // A row out of place fails the build here, so SpecOf can never return another control's
        // row.
        if (static_cast<size_t>(kControls[i].control) != i) {
            return false;
        }
    }
    return true;
}
static_assert(TableFollowsEnum());
// Together with the order check, this makes every Control value a valid index into kControls.
static_assert(std::size(kControls) == kControlCount);

}  // namespace

std::span<const ControlSpec> Controls() {
    // kControls has static storage, so the span stays valid for the whole run.
    return kControls;
}

const ControlSpec& SpecOf(Control control) {
    return kControls[static_cast<size_t>(control)];
}

std::string AccessibleName(Control control) {
    for (const ControlNaming& naming : kNaming) {
        if (naming.control != control) {
            continue;
        }
        // Without a naming label, the control speaks its own caption: 按钮1 gives 确认设定.
        if (!naming.label) {
            return std::string(SpecOf(control).initialText);
        }
        // 编辑框1 gives 当前时间延后, then a space, then 分钟后; 单选框1 has no unit and gives 类型1.
        std::string name(SpecOf(*naming.label).initialText);
        if (naming.unit) {
            name += ' ';
            name += SpecOf(*naming.unit).initialText;
        }
        return name;
    }
    // Controls absent from kNaming, such as every label, get an empty name.
    return {};
}

std::optional<Control> TiedLabel(Control control) {
    // Marks the labels claimed by earlier kNaming rows, so each label is tied to one control at
    // most.
    std::array<bool, kControlCount> taken{};
    for (const ControlNaming& naming : kNaming) {
        std::optional<Control> tied;
        // Prefers the naming label and falls back to the unit: 编辑框2 takes 标签4, so 编辑框3 gets 标签5.
        for (const std::optional<Control>& candidate : {naming.label, naming.unit}) {
            if (candidate && !taken[static_cast<size_t>(*candidate)]) {
                tied = candidate;
                break;
            }
        }
        if (tied) {
            taken[static_cast<size_t>(*tied)] = true;
        }
        // Rows after the asked control are never visited, so a tie depends only on kNaming's order
        // up to that control.
        if (naming.control == control) {
            return tied;
        }
    }
    return std::nullopt;
}

Point CentredOrigin(int32_t screenWidth, int32_t screenHeight) {
    // On a 1366 × 768 screen this gives (1366 − 424) / 2 = 471 and (768 − 217) / 2 = 275.
    return {(screenWidth - kWindowWidth) / 2, (screenHeight - kWindowHeight) / 2};
}
