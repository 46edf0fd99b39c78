#pragma once
// The spectrum graph: geometry, drawing into the graph bitmap and the status
// readouts. Everything here works on plain data; the main window gathers the
// inputs from its menus and the shared state.
#include "graphtext.h"
#include "shared/konstatyapremenne.h"

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// ---------------------------------------------------------------------------
// Graph view state, program-wide (main window unit).

extern int GraphLeft;           // 40: image x of strip column 0
extern int GraphBaseline;       // image y of intensity 0 (relative: of zero difference)
extern QRgb GraphBackground;    // white, black or the desktop's button face
extern int ColourizeWave;       // 5, 4, 3 or 0 (none)
extern int CursorX;             // -1: no cursor
extern int CursorWave;          // 5, 4 or 3
extern int MouseX;              // < GraphLeft: no mouse readout
extern int MouseY;
extern QString CursorStatusText;
extern bool ShowPeakWave;

// Start values of the variables above.
void ResetGraphViewState();

namespace valmo {

// Transmittance and Absorbance draw `GraphScene::ratio` on the normal
// geometry: T from 0 to 110 %, A from 0 to 3 over the same height.
enum class GraphVariant { Normal, Double, Relative, Transmittance, Absorbance };

struct GraphCurves {
    bool mean = false;
    bool reference = false;
    bool blue = false;
    bool green = false;
    bool red = false;
    bool max = false;
    bool filtered = false;
};

// Everything one redraw shows.
struct GraphScene {
    GraphVariant variant = GraphVariant::Normal;
    int n = 0;  // StripWidth
    // N + 1 entries each; missing entries read as 0.
    const xdata* columns = nullptr;
    const xdata* relative = nullptr;
    const std::vector<double>* reference = nullptr;
    // Transmittance (percent) or absorbance per column and element, NaN in
    // gap columns (not drawn); used by the ratio variants only.
    const xdata* ratio = nullptr;
    std::function<double(int)> columnToNm;  // wavelength of a strip column
    std::function<QRgb(int)> colourOf;      // display colour of a wavelength in nm
    int left = 40;
    int baseline = 270;
    double zoom = 1.0;
    QRgb background = 0xFFFFFFFF;
    bool whiteBackground = true;
    int colourizeWave = 5;
    bool grid = true;
    GraphCurves curves;
    int cursorX = -1;
    int cursorWave = 5;
    int mouseX = -1;
};

// What the redraw does to the status bar.
struct GraphReadout {
    bool cursorTextSet = false;  // a cursor is on: cursorText is the new CursorStatusText
    QString cursorText;
    bool statusSet = false;      // false: leave the status text as it is
    QString status;
};

// Limits a cursor that is on (>= 0) to the bitmap: at most width - 1, then at
// least `left`.
int ClampCursor(int cursorX, int bitmapWidth, int left);

// Strip column under image x for the variant (double size: two pixels per
// column), limited to 0..n so that a readout never reads past the spare entry.
int ColumnAt(GraphVariant variant, int x, int left, int n);

// A text on the graph with its top-left corner at (x, y).
struct GraphLabel {
    int x = 0;
    int y = 0;
    QString text;
};
// The wavelength labels under the graph: one every 40 image pixels, j = 0..M
// with M = round(image columns / 40), each showing the rounded wavelength of
// its column, at x = L + 40j - 11. A label whose column lies past N is left
// out, and a label that would reach past the image's right edge
// (L + image columns) is moved left to end there.
std::vector<GraphLabel> WavelengthLabels(const GraphScene& scene);

// Paints the whole graph: background, colourized area, grid, labels, unit
// texts, cursor, curves and saturation marks.
void DrawGraph(QImage& image, const GraphScene& scene);

// Draws the graph into one image redraw after redraw, and draws again only
// what can have changed. The still layer (background, grid, texts and the
// cursor's column line) stays in the image while the scenes agree on it; the
// moving parts (colourized area, cursor level line, curves, marks and what
// the caller draws on top) are wiped where they were and drawn where they
// are now. The image always ends as a full DrawGraph would leave it.
class GraphPainter {
public:
    // Draws the scene and returns the rectangle of the image that may have
    // changed. The first redraw, one after the still layer changed, and one
    // after anything else wrote into the image draw it whole.
    QRect draw(QImage& image, const GraphScene& scene);
    // Takes in what the caller drew on top after draw (`onTop`: the
    // rectangle that drawing covered), to be wiped at the next redraw;
    // returns the whole rectangle the redraw may have changed.
    QRect finish(const QImage& image, const QRect& onTop);
    // The next redraw draws the image whole.
    void reset();

private:
    // What the still layer is drawn from. The texts are rebuilt whenever
    // the variant, the column count, the left edge, the baseline or the zoom
    // change, which with the image's size are all the grid is made from.
    struct StillLayer {
        QSize size;
        qint64 imageKey = 0;  // QImage::cacheKey: changes with every write
        QRgb background = 0;
        bool whiteBackground = true;
        bool grid = true;
        int cursorX = -1;
        std::uint64_t texts = 0;  // rebuild count of the kept texts
        bool operator==(const StillLayer& o) const = default;
    };
    bool valid_ = false;
    StillLayer still_;
    QRect moving_;   // where the last redraw's moving parts went
    QRect changed_;  // what the last redraw may have changed
};

// The cursor and mouse readout texts of the scene.
GraphReadout GraphReadouts(const GraphScene& scene);

// Geometry of the image for a layout.
struct GraphGeometry {
    double zoom = 1.0;  // the zoom in use afterwards (double size forces 1.0)
    int baseline = 270;
    int width = 0;
    int height = 0;
};
// Lowest and highest vertical zoom the graph is laid out with. Above the
// highest, the graph would be taller than any screen (a configuration file
// may hold any number).
constexpr double MinVerticalZoom = 0.1;
constexpr double MaxVerticalZoom = 10.0;
// Whether the variant draws ratios, and their full scale (0 otherwise).
bool IsRatioVariant(GraphVariant variant);
double RatioFullScale(GraphVariant variant);

GraphGeometry ComputeGraphGeometry(int n, double zoom, bool doubleSize, bool relative);

}  // namespace valmo
