// The main window's layout around the graph and the key codes.
#include "main/keys.h"
#include "main/layout.h"

#include <Qt>

#include <gtest/gtest.h>

using namespace valmo;

namespace {

// The rectangles are fixed starting positions; the tests vary only the graph geometry, the double
// size flag and the visibility of the preview. Results that differ from these numbers, such as a
// measspgb height of 340 instead of 333, were therefore computed from the graph.
MainLayoutInput DesignInput(const GraphGeometry& g, bool doubleSize, bool live)
{
    MainLayoutInput in;
    in.graph = g;
    in.doubleSize = doubleSize;
    in.liveVisible = live;
    in.measspgb = QRect(24, 16, 712, 333);
    in.grafIM = QRect(12, 8, 680, 290);
    in.fallgb = QRect(24, 369, 712, 88);
    in.livegb = QRect(24, 473, 712, 76);
    in.stripIMG = QRect(52, 8, 640, 5);
    in.statusHeight = 19;
    return in;
}

}  // namespace

TEST(MainLayout, NormalWithStripPreview)
{
    const MainLayout l = ComputeMainLayout(DesignInput(ComputeGraphGeometry(640, 1.0, false, false), false, true));
    // The corner stays at (12, 8) and the width is the 640 columns plus 40.
    EXPECT_EQ(l.grafIM, QRect(12, 8, 680, 300));
    EXPECT_EQ(l.measspgb, QRect(24, 16, 710, 340));
    EXPECT_EQ(l.fallgb.width(), 710);
    EXPECT_EQ(l.livegb.width(), 710);
    // Twice the strip image's top of 8, its height of 5 and 24 more: 45, the value used in the
    // sums below.
    EXPECT_EQ(l.livegb.height(), 2 * 8 + 5 + 24);
    EXPECT_EQ(l.clientWidth, 758);
    // Status bar, graph box, history box, preview box and 100 for the gaps: 592, so the client
    // height is 593.
    const int h = 19 + 340 + 88 + 45 + 100;
    EXPECT_EQ(l.clientHeight, h + 1);
    // Counted up from the bottom: 592 - 19 - 88 - 45 - 70 = 370. The box ends at 458, which leaves
    // 20 pixels before livegb at 478.
    EXPECT_EQ(l.fallgb.top(), h - 19 - 88 - 45 - 70);
    EXPECT_EQ(l.livegb.top(), h - 19 - 45 - 50);
}

TEST(MainLayout, HiddenPreviewAndDoubleSize)
{
    const MainLayout hidden =
        ComputeMainLayout(DesignInput(ComputeGraphGeometry(640, 1.0, false, false), false, false));
    // Without the preview its 45 pixels go and the gaps shrink from 100 to 90: h = 537, which puts
    // fallgb at 537 - 19 - 88 - 50 = 380.
    const int h = 19 + 340 + 88 + 90;
    EXPECT_EQ(hidden.clientHeight, h + 1);
    EXPECT_EQ(hidden.fallgb.top(), h - 19 - 88 - 50);

    const MainLayout dbl = ComputeMainLayout(DesignInput(ComputeGraphGeometry(640, 3.0, true, false), true, true));
    // The columns are doubled but the extra 40 is not: 2 * 640 + 40 = 1320.
    EXPECT_EQ(dbl.grafIM.size(), QSize(1320, 590));
    EXPECT_EQ(dbl.measspgb.height(), 628);
    EXPECT_EQ(dbl.clientWidth, 2 * 12 + 1320 + 6 + 48);
}

TEST(Keys, VirtualKeyCodes)
{
    struct Case {
        int key;
        bool keypad;
        int vk;
    };
    // The keypad flag decides between the two codes for plus and minus. Equal and underscore give
    // the same codes as the main-block plus and minus, so the result does not depend on Shift.
    // Letters and digits map to their character codes, and a key without a mapping, such as F1,
    // gives 0.
    const Case cases[] = {
        {Qt::Key_Up, false, VK_UP},        {Qt::Key_Down, false, VK_DOWN},
        {Qt::Key_Left, false, VK_LEFT},    {Qt::Key_Right, false, VK_RIGHT},
        {Qt::Key_Plus, true, VK_ADD},      {Qt::Key_Plus, false, VK_OEM_PLUS},
        {Qt::Key_Equal, false, VK_OEM_PLUS}, {Qt::Key_Minus, true, VK_SUBTRACT},
        {Qt::Key_Minus, false, VK_OEM_MINUS}, {Qt::Key_Underscore, false, VK_OEM_MINUS},
        {Qt::Key_R, false, 'R'},
        {Qt::Key_2, false, '2'},           {Qt::Key_F1, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyCode(c.key, c.keypad), c.vk) << c.key;
}
