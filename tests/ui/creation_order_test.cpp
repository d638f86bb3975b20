#include "ui/creation_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "ui/layout.h"

namespace {

// On Windows the creation order is the z-order: MSAA names an edit box after the static just
// before it, and IsDialogMessage tabs and groups the controls in this order.
TEST(CreationOrder, EditBoxesFollowTheirLabelsAndTheTabOrderIsKept) {
    const auto order = CreationOrder();
    std::set<Control> seen(order.begin(), order.end());
    EXPECT_EQ(seen.size(), order.size());
    EXPECT_EQ(seen.count(Control::时钟1_倒计时), 0u);

    std::vector<Control> focusable;
    for (size_t i = 0; i < order.size(); ++i) {
        const ControlSpec& spec = SpecOf(order[i]);
        if (spec.kind != ControlKind::Label) {
            focusable.push_back(order[i]);
        }
        if (spec.kind == ControlKind::EditBox) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(std::optional<Control>(order[i - 1]), TiedLabel(order[i])) << spec.name;
        }
    }
    EXPECT_EQ(focusable, std::vector<Control>(kTabOrder.begin(), kTabOrder.end()));

    const auto radio1 = std::find(order.begin(), order.end(), Control::单选框1);
    ASSERT_NE(radio1 + 1, order.end());
    EXPECT_EQ(radio1[1], Control::单选框2);
}

}  // namespace
