/*
 * Sizes and stacks the group boxes around the graph, then derives the window's client area. Sizes
 * come first, because the final tops are counted back from the total height h.
 */
#include "layout.h"

namespace valmo {

MainLayout ComputeMainLayout(const MainLayoutInput& in)
{
    MainLayout out;
    out.grafIM = QRect(in.grafIM.left(), in.grafIM.top(), in.graph.width, in.graph.height);
    out.measspgb = in.measspgb;
    out.fallgb = in.fallgb;
    out.livegb = in.livegb;

    out.measspgb.setHeight(in.doubleSize ? 628 : out.grafIM.height() + 40);
    // For example, a left margin of 10 and a graph 640 wide give 2 * 10 + 640 + 6 = 666.
    out.measspgb.setWidth(2 * out.grafIM.left() + out.grafIM.width() + 6);
    out.fallgb.setWidth(out.measspgb.width());
    out.livegb.setWidth(out.measspgb.width());
    out.livegb.setHeight(2 * in.stripIMG.top() + in.stripIMG.height() + 24);
    if (in.doubleSize) {
        out.fallgb.moveTop(out.measspgb.top() + out.measspgb.height() + 20);
        out.livegb.moveTop(out.fallgb.top() + out.fallgb.height() + 20);
    }
    out.clientWidth = out.measspgb.width() + 2 * out.measspgb.left();

    const int s = in.statusHeight;
    int h = 0;
    if (in.liveVisible) {
        h = s + out.measspgb.height() + out.fallgb.height() + out.livegb.height() + 100;
        // Substituting h, fallgb starts at measspgb's height + 30, and livegb 20 below fallgb's
        // end.
        out.fallgb.moveTop(h - s - out.fallgb.height() - out.livegb.height() - 70);
        out.livegb.moveTop(h - s - out.livegb.height() - 50);
    } else {
        h = s + out.measspgb.height() + out.fallgb.height() + 90;
        out.fallgb.moveTop(h - s - out.fallgb.height() - 50);
    }
    out.clientHeight = h + 1;
    return out;
}

}  // namespace valmo
