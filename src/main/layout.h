#pragma once
// The main window's layout around the graph. Positions are in the client
// coordinates of each control's parent (inside a group box: below its caption).
#include "graph.h"

#include <QRect>

namespace valmo {

struct MainLayoutInput {
    GraphGeometry graph;  // from ComputeGraphGeometry
    bool doubleSize = false;
    bool liveVisible = true;  // livegb shown
    QRect measspgb;
    QRect grafIM;
    QRect fallgb;
    QRect livegb;
    QRect stripIMG;
    int statusHeight = 19;
};

struct MainLayout {
    QRect measspgb;
    QRect grafIM;
    QRect fallgb;
    QRect livegb;
    int clientWidth = 0;   // the window's client area, status bar included
    int clientHeight = 0;
};

MainLayout ComputeMainLayout(const MainLayoutInput& in);

}  // namespace valmo

namespace valmo {
// Height of a group box's caption: the client area of a group box starts this
// far below the box's top edge.
constexpr int GroupCaptionHeight = 17;
}  // namespace valmo
