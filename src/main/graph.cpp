#include "graph.h"

#include "graphtext.h"
#include "raster.h"
#include "shared/format.h"
#include "shared/rounding.h"
#include "shared/vectorstate.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

int GraphLeft = 40;
int GraphBaseline = 270;
QRgb GraphBackground = 0xFFFFFFFF;
int ColourizeWave = 5;
int CursorX = -1;
int CursorWave = 5;
int MouseX = 0;
int MouseY = 0;
QString CursorStatusText;
bool ShowPeakWave = false;

void ResetGraphViewState()
{
    GraphLeft = 40;
    GraphBaseline = 270;
    GraphBackground = 0xFFFFFFFF;
    ColourizeWave = 5;
    CursorX = -1;
    CursorWave = 5;
    MouseX = 0;
    MouseY = 0;
    CursorStatusText.clear();
    ShowPeakWave = false;
}

namespace valmo {

namespace {

constexpr QRgb CursorColour = 0xFF008080;
constexpr double PercentPerUnit = 0.392157;

// Pixel coordinates are kept well inside the int range; the drawing clips.
constexpr std::int64_t CoordLimit = 1 << 24;

int Coord(std::int64_t v)
{
    return static_cast<int>(std::clamp(v, -CoordLimit, CoordLimit));
}

double Value(const xdata* data, int i, int wave)
{
    if (!data || i < 0 || static_cast<std::size_t>(i) >= data->size() || wave < 0 || wave > 6)
        return 0.0;
    return (*data)[static_cast<std::size_t>(i)][static_cast<std::size_t>(wave)];
}

double Reference(const std::vector<double>* ref, int i)
{
    if (!ref || i < 0 || static_cast<std::size_t>(i) >= ref->size())
        return 0.0;
    return (*ref)[static_cast<std::size_t>(i)];
}

double RatioValue(const GraphScene& s, int i, int wave)
{
    if (!s.ratio || i < 0 || static_cast<std::size_t>(i) >= s.ratio->size() || wave < 0 || wave > 6)
        return std::numeric_limits<double>::quiet_NaN();
    return (*s.ratio)[static_cast<std::size_t>(i)][static_cast<std::size_t>(wave)];
}

// y of a gap column: nothing is drawn there.
constexpr int GapY = std::numeric_limits<int>::min();

double Nm(const GraphScene& s, int column)
{
    return s.columnToNm ? s.columnToNm(column) : 0.0;
}

// How the variant places values and columns.
struct VariantGeometry {
    const GraphScene& s;

    bool isDouble() const { return s.variant == GraphVariant::Double; }
    bool isRelative() const { return s.variant == GraphVariant::Relative; }
    bool isRatio() const { return IsRatioVariant(s.variant); }

    // y of a ratio on the normal geometry, or GapY.
    int ratioY(double v) const
    {
        if (std::isnan(v))
            return GapY;
        return Coord(s.baseline - Round64(v * 255.0 / RatioFullScale(s.variant) * s.zoom));
    }

    // Number of image columns drawn and the strip column of image column p.
    int pixelColumns() const { return isDouble() ? 2 * s.n : s.n; }
    int columnOf(int p) const { return isDouble() ? p / 2 : p; }

    // y of an element: B - round(v z), double size B - round(2 v), relative
    // B - round(v z - r z).
    int y(int i, int wave) const
    {
        if (isRatio())
            return ratioY(RatioValue(s, i, wave));
        const double v = Value(s.columns, i, wave);
        if (isDouble())
            return Coord(s.baseline - Round64(2.0 * v));
        if (isRelative())
            return Coord(s.baseline - Round64(v * s.zoom - Value(s.relative, i, wave) * s.zoom));
        return Coord(s.baseline - Round64(v * s.zoom));
    }

    // The reference curve always uses the absolute scale.
    int referenceY(int i) const
    {
        const double v = Reference(s.reference, i);
        if (isDouble())
            return Coord(s.baseline - Round64(2.0 * v));
        return Coord(s.baseline - Round64(v * s.zoom));
    }

    int cursorLevelY(int c) const
    {
        if (isRatio())
            return ratioY(RatioValue(s, c, s.cursorWave));
        const double v = Value(s.columns, c, s.cursorWave);
        if (isDouble())
            return Coord(Round64(s.baseline - 2.0 * v));
        if (isRelative())
            return Coord(Round64(s.baseline - v * s.zoom + Value(s.relative, c, s.cursorWave) * s.zoom));
        return Coord(Round64(s.baseline - v * s.zoom));
    }
};

// The y of each element for every strip column 0..n-1, computed at most once
// per redraw: ForgetColumnYs starts a redraw. Wave -1 is the reference.
struct ColumnYsCache {
    std::array<std::vector<int>, 9> ys;  // the last for a wave outside -1..6
    std::array<bool, 9> valid{};
};
ColumnYsCache& ColumnYsKept()
{
    static ColumnYsCache cache;
    return cache;
}

void ForgetColumnYs()
{
    ColumnYsKept().valid.fill(false);
}

const std::vector<int>& ColumnYs(const VariantGeometry& g, int wave)
{
    ColumnYsCache& cache = ColumnYsKept();
    const std::size_t k = wave >= -1 && wave <= 6 ? static_cast<std::size_t>(wave + 1) : 8;
    std::vector<int>& ys = cache.ys[k];
    if (cache.valid[k])
        return ys;
    ys.resize(static_cast<std::size_t>(std::max(g.s.n, 0)));
    for (int i = 0; i < g.s.n; ++i)
        ys[static_cast<std::size_t>(i)] = wave < 0 ? g.referenceY(i) : g.y(i, wave);
    cache.valid[k] = k < 8;
    return ys;
}

// The grid of a ratio view: lines every `step` up to the full scale.
struct RatioScale {
    double step = 10.0;
    int lines = 11;
};
RatioScale RatioScaleOf(GraphVariant variant)
{
    return variant == GraphVariant::Absorbance ? RatioScale{0.5, 6} : RatioScale{10.0, 11};
}

bool HasColourizedArea(const GraphScene& s)
{
    return s.colourizeWave >= 1 && s.colourizeWave <= 6 && s.colourOf && s.n > 0;
}

// The rectangle the colourized area will cover (not clipped to the image).
QRect ColourizedAreaRect(const VariantGeometry& g)
{
    const GraphScene& s = g.s;
    if (!HasColourizedArea(s))
        return QRect();
    const std::vector<int>& ys = ColumnYs(g, s.colourizeWave);
    int top = s.baseline;
    int bottom = s.baseline;
    bool any = false;
    for (const int y : ys) {
        if (y == GapY)
            continue;
        any = true;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    if (!any)
        return QRect();
    return QRect(QPoint(s.left, top), QPoint(s.left + g.pixelColumns() - 1, bottom));
}

void DrawColourizedArea(Canvas& canvas, const VariantGeometry& g)
{
    const GraphScene& s = g.s;
    if (!HasColourizedArea(s))
        return;
    const std::vector<int>& ys = ColumnYs(g, s.colourizeWave);
    const int count = g.pixelColumns();
    QRgb colour = 0;
    int lastColumn = -1;
    for (int p = 0; p < count; ++p) {
        const int i = g.columnOf(p);
        if (i != lastColumn) {
            colour = s.colourOf(Round(Nm(s, i)));
            lastColumn = i;
        }
        if (ys[static_cast<std::size_t>(i)] != GapY)
            canvas.vline(s.left + p, s.baseline, ys[static_cast<std::size_t>(i)], colour);
    }
}

void DrawGrid(Canvas& canvas, const VariantGeometry& g)
{
    const GraphScene& s = g.s;
    if (!s.grid)
        return;
    const QRgb colour = s.whiteBackground ? 0xFFC0C0C0 : 0xFF606060;
    const int right = canvas.width();
    if (g.isDouble()) {
        for (int k = 0; k <= 10; ++k)
            canvas.hline(s.left, right, s.baseline - 50 * k, colour);
    } else if (g.isRelative()) {
        for (int k = 0; k <= 20; ++k)
            canvas.hline(s.left, right, Coord(Round64(s.baseline + 256 * s.zoom - 25.6 * k * s.zoom)), colour);
    } else if (g.isRatio()) {
        const RatioScale scale = RatioScaleOf(s.variant);
        for (int k = 0; k <= scale.lines; ++k)
            canvas.hline(s.left, right, g.ratioY(k * scale.step), colour);
    } else {
        for (int k = 0; k <= 10; ++k)
            canvas.hline(s.left, right, Coord(Round64(s.baseline - 25.6 * k * s.zoom)), colour);
    }
}

int LabelY(const GraphScene& s);

// The texts of the graph with their places: intensity labels, unit texts and
// wavelength labels. They change only with the scale, so they are kept from
// one redraw to the next and rebuilt when anything they are made from
// differs: the variant, the column count, the left edge, the baseline, the
// zoom or the rounded wavelength of any label column.
struct TextLayer {
    bool valid = false;
    GraphVariant variant = GraphVariant::Normal;
    int n = 0;
    int left = 0;
    int baseline = 0;
    double zoom = 0.0;
    std::vector<std::int64_t> nms;  // rounded wavelength of each label column
    std::vector<GraphLabel> labels;
    // What each label may cover: a redraw of a band skips the labels outside
    // it without looking their bitmaps up.
    std::vector<QRect> boxes;
};

// Rounded wavelengths of the label columns j = 0..M into `nms`; no allocation
// once the vector has grown to the label count.
void LabelWavelengths(const GraphScene& s, std::vector<std::int64_t>& nms)
{
    const bool isDouble = s.variant == GraphVariant::Double;
    const int step = isDouble ? 20 : 40;
    const int columns = isDouble ? 2 * s.n : s.n;
    const int m = std::max(Round(static_cast<double>(columns) / 40.0), -1);
    nms.resize(static_cast<std::size_t>(m + 1));
    for (int j = 0; j <= m; ++j)
        nms[static_cast<std::size_t>(j)] = Round64(Nm(s, step * j));
}

void BuildTextLayer(const GraphScene& s, TextLayer& layer)
{
    layer.valid = true;
    layer.variant = s.variant;
    layer.n = s.n;
    layer.left = s.left;
    layer.baseline = s.baseline;
    layer.zoom = s.zoom;
    std::vector<GraphLabel>& out = layer.labels;
    out.clear();
    // Intensity labels, right-aligned to x = 35.
    const auto label = [&out](int y, const QString& text) { out.push_back({35 - GraphTextWidth(text), y, text}); };
    if (s.variant == GraphVariant::Double) {
        for (int k = 0; k <= 10; ++k)
            label(s.baseline - 50 * k - 6, QString::fromStdString(IntToStr(10 * k)));
    } else if (s.variant == GraphVariant::Relative) {
        for (int k = 0; k <= 20; ++k)
            label(Coord(Round64(s.baseline + 256 * s.zoom - 25.6 * k * s.zoom - 6)),
                  QString::fromStdString(IntToStr(10 * k - 100)) + QLatin1Char('%'));
    } else if (IsRatioVariant(s.variant)) {
        const RatioScale scale = RatioScaleOf(s.variant);
        const VariantGeometry g{s};
        for (int k = 0; k <= scale.lines; ++k) {
            const double v = k * scale.step;
            // Absorbance labels: "0", "0.5", "1" .. "3".
            const QString text = s.variant == GraphVariant::Absorbance && k % 2 == 1
                                     ? QString::fromStdString(IntToStr(k / 2)) + QStringLiteral(".5")
                                     : QString::fromStdString(IntToStr(Round64(v)));
            label(g.ratioY(v) - 6, text);
        }
    } else {
        for (int k = 0; k <= 10; ++k)
            label(Coord(Round64(s.baseline - 25.6 * k * s.zoom - 6)), QString::fromStdString(IntToStr(10 * k)));
    }

    // Unit texts and wavelength labels.
    const int labelY = LabelY(s);
    out.push_back({5, labelY, QStringLiteral("nm")});
    if (s.variant == GraphVariant::Normal || s.variant == GraphVariant::Transmittance)
        out.push_back({10, s.baseline - 10, QStringLiteral("%")});
    else if (s.variant == GraphVariant::Absorbance)
        out.push_back({10, s.baseline - 10, QStringLiteral("A")});
    for (GraphLabel& l : WavelengthLabels(s))
        out.push_back(std::move(l));
    layer.boxes.clear();
    for (const GraphLabel& l : out)
        layer.boxes.push_back(GraphTextRect(l.x, l.y, l.text));
}

// Counts the rebuilds of the kept texts: equal counts mean the same texts.
std::uint64_t TextLayerBuilds = 0;

const TextLayer& GraphTexts(const GraphScene& s)
{
    static TextLayer layer;
    static std::vector<std::int64_t> nms;
    LabelWavelengths(s, nms);
    // Compared bit for bit: a zoom that is not a number never matches.
    const bool same = layer.valid && layer.variant == s.variant && layer.n == s.n && layer.left == s.left &&
                      layer.baseline == s.baseline && layer.zoom == s.zoom && layer.nms == nms;
    if (!same) {
        BuildTextLayer(s, layer);
        layer.nms = nms;
        ++TextLayerBuilds;
    }
    return layer;
}

void DrawTexts(QImage& image, const TextLayer& layer, const QRect& clip)
{
    for (std::size_t i = 0; i < layer.labels.size(); ++i)
        if (layer.boxes[i].intersects(clip)) {
            const GraphLabel& l = layer.labels[i];
            DrawGraphText(image, l.x, l.y, l.text, clip);
        }
}

int LabelY(const GraphScene& s)
{
    return s.variant == GraphVariant::Relative ? Coord(Round64(s.baseline + 15 + 255 * s.zoom)) : s.baseline + 10;
}

// The cursor: its column line, then its level line.
void DrawCursorColumn(Canvas& canvas, const VariantGeometry& g)
{
    if (g.s.cursorX >= 0)
        canvas.vline(g.s.cursorX, 0, canvas.height(), CursorColour);
}

void DrawCursorLevel(Canvas& canvas, const VariantGeometry& g)
{
    const GraphScene& s = g.s;
    if (s.cursorX < 0)
        return;
    const int c = ColumnAt(s.variant, s.cursorX, s.left, s.n);
    const int y = g.cursorLevelY(c);
    if (y != GapY)
        canvas.hline(0, canvas.width(), y, CursorColour);
}

// One curve: from (L, y of column 0) through every image column in turn.
void Polyline(Canvas& canvas, const VariantGeometry& g, QRgb colour, int width, int lift, int wave)
{
    const int count = g.pixelColumns();
    if (count <= 0)
        return;
    const std::vector<int>& ys = ColumnYs(g, wave);
    std::int64_t px = g.s.left;
    std::int64_t py = ys[0];
    bool gap = ys[0] == GapY;
    for (int p = 0; p < count; ++p) {
        const std::int64_t x = g.s.left + p;
        const int at = ys[static_cast<std::size_t>(g.columnOf(p))];
        if (at == GapY) {  // the curve breaks off and starts again after the gap
            gap = true;
            continue;
        }
        const std::int64_t y = at - lift;
        if (gap) {
            px = x;
            py = y;
            gap = false;
        }
        canvas.line(px, py, x, y, colour, width);
        px = x;
        py = y;
    }
}

constexpr int ReferenceCurve = -1;

// The curves in drawing order: colour, pen width, lift of the line points
// and the element shown.
struct CurveStyle {
    bool GraphCurves::*shown;
    QRgb colour;
    int width;
    int lift;
    int wave;
};
constexpr CurveStyle CurveStyles[] = {
    {&GraphCurves::mean, 0xFFA0A0A0, 2, 0, Mean},
    {&GraphCurves::reference, 0xFF800000, 1, 0, ReferenceCurve},
    {&GraphCurves::blue, 0xFF0000FF, 1, 0, Blue},
    {&GraphCurves::green, 0xFF008000, 1, 0, Green},
    {&GraphCurves::red, 0xFFFF0000, 1, 0, Red},
    {&GraphCurves::max, 0xFF808000, 1, 1, Max},
    {&GraphCurves::filtered, 0xFF800080, 1, 0, Filtered},
};

void DrawCurves(Canvas& canvas, const VariantGeometry& g)
{
    for (const CurveStyle& c : CurveStyles)
        // The reference is the 100 % of a ratio view: not drawn there.
        if (g.s.curves.*c.shown && !(c.wave == ReferenceCurve && g.isRatio()))
            Polyline(canvas, g, c.colour, c.width, c.lift, c.wave);
}

void DrawSaturationMarks(Canvas& canvas, const VariantGeometry& g)
{
    const QRgb colour = g.s.whiteBackground ? 0xFF000000 : 0xFFFFFFFF;
    const int count = g.pixelColumns();
    for (int p = 0; p < count; ++p) {
        if (Value(g.s.columns, g.columnOf(p), Max) > 254.0) {
            canvas.pixel(g.s.left + p, 10, colour);
            canvas.pixel(g.s.left + p, 11, colour);
        }
    }
}

}  // namespace

int ClampCursor(int cursorX, int bitmapWidth, int left)
{
    if (cursorX < 0)
        return cursorX;
    cursorX = std::min(cursorX, bitmapWidth - 1);
    return std::max(cursorX, left);
}

int ColumnAt(GraphVariant variant, int x, int left, int n)
{
    const int column = variant == GraphVariant::Double ? Round((x - left) * 0.5) : x - left;
    return std::clamp(column, 0, std::max(n, 0));
}

std::vector<GraphLabel> WavelengthLabels(const GraphScene& s)
{
    const bool isDouble = s.variant == GraphVariant::Double;
    const int step = isDouble ? 20 : 40;
    const int columns = isDouble ? 2 * s.n : s.n;
    const int m = Round(static_cast<double>(columns) / 40.0);
    std::vector<GraphLabel> labels;
    labels.reserve(static_cast<std::size_t>(std::max(m + 1, 0)));
    const int y = LabelY(s);
    const int right = s.left + columns;  // the image width
    for (int j = 0; j <= m; ++j) {
        // Only columns 0..N are asked for; M may reach one label further.
        if (static_cast<std::int64_t>(step) * j > s.n)
            break;
        QString text = QString::fromStdString(IntToStr(Round64(Nm(s, step * j))));
        // The last labels are moved left as far as they would reach past
        // the right edge.
        const int x = std::max(0, std::min(s.left + 40 * j - 11, right - GraphTextWidth(text)));
        labels.push_back({x, y, std::move(text)});
    }
    return labels;
}

void DrawGraph(QImage& image, const GraphScene& scene)
{
    GraphPainter().draw(image, scene);
}

void GraphPainter::reset()
{
    valid_ = false;
    moving_ = QRect();
    changed_ = QRect();
}

QRect GraphPainter::draw(QImage& image, const GraphScene& scene)
{
    const bool valid = valid_;
    const QRect moving = moving_;
    reset();
    if (image.isNull())
        return QRect();
    const VariantGeometry g{scene};
    const QRect whole(0, 0, image.width(), image.height());
    StillLayer still;
    still.size = image.size();
    still.imageKey = image.cacheKey();
    still.background = scene.background;
    still.whiteBackground = scene.whiteBackground;
    still.grid = scene.grid;
    still.cursorX = scene.cursorX;
    const TextLayer& texts = GraphTexts(scene);
    still.texts = TextLayerBuilds;
    ForgetColumnYs();

    // The still layer below the moving parts, drawn again only where they
    // were or where the colourized area (which lies under the grid and the
    // texts) now goes.
    const QRect area = ColourizedAreaRect(g).intersected(whole);
    const bool kept = valid && still == still_;
    const QRect band = kept ? moving.united(area).intersected(whole) : whole;
    // Qt's drawing (its fill included) may leave the wide vector registers
    // in use; the drawing below would run slower until that is cleared.
    ClearUpperVectorState();
    if (band == whole) {
        image.fill(scene.background);
        ClearUpperVectorState();
    } else if (!band.isEmpty()) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            FillPixels(reinterpret_cast<std::uint32_t*>(image.scanLine(y)) + band.left(), band.width(),
                       scene.background);
    }
    if (!band.isEmpty()) {
        Canvas below(image);
        below.setClip(band);
        DrawColourizedArea(below, g);
        DrawGrid(below, g);
        DrawTexts(image, texts, band);
        DrawCursorColumn(below, g);
    }

    // The moving parts on top, wherever they go.
    Canvas above(image);
    DrawCursorLevel(above, g);
    DrawCurves(above, g);
    DrawSaturationMarks(above, g);
    const QRect drawn = above.touched();

    valid_ = true;
    still_ = still;
    moving_ = area.united(drawn);
    still_.imageKey = image.cacheKey();
    changed_ = band.united(drawn);
    return changed_;
}

QRect GraphPainter::finish(const QImage& image, const QRect& onTop)
{
    const QRect top = onTop.intersected(QRect(0, 0, image.width(), image.height()));
    moving_ = moving_.united(top);
    changed_ = changed_.united(top);
    still_.imageKey = image.cacheKey();
    return changed_;
}

bool IsRatioVariant(GraphVariant variant)
{
    return variant == GraphVariant::Transmittance || variant == GraphVariant::Absorbance;
}

double RatioFullScale(GraphVariant variant)
{
    if (variant == GraphVariant::Transmittance)
        return 110.0;
    if (variant == GraphVariant::Absorbance)
        return 3.0;
    return 0.0;
}

namespace {

// "T: 15.85 %" or "A: 0.800" of a column, "T: gap" where there is no ratio.
QString RatioText(const GraphScene& s, int k)
{
    const double v = RatioValue(s, k, s.cursorWave);
    const bool t = s.variant == GraphVariant::Transmittance;
    if (std::isnan(v))
        return t ? QStringLiteral("T: gap") : QStringLiteral("A: gap");
    return t ? Format("T: %.2f %%", {v}) : Format("A: %.3f", {v});
}

GraphReadout RatioReadouts(const GraphScene& s)
{
    GraphReadout r;
    const int c = ColumnAt(s.variant, s.cursorX, s.left, s.n);
    const int m = ColumnAt(s.variant, s.mouseX, s.left, s.n);
    const bool mouse = s.mouseX >= s.left;
    const QString mouseText = mouse ? Format("Mouse at Column: %d   %.1f nm  ", {m, Nm(s, m)}) + RatioText(s, m) : QString();
    if (s.cursorX >= 0) {
        r.cursorText = Format(" Cursor at: %.1f nm   ", {Nm(s, c)}) + RatioText(s, c) + Format(",  Column: %d", {c});
        r.cursorTextSet = true;
        r.statusSet = true;
        r.status = mouse ? mouseText + QStringLiteral(",  ") + r.cursorText.trimmed() : r.cursorText;
    } else if (mouse) {
        r.statusSet = true;
        r.status = mouseText;
    }
    return r;
}

}  // namespace

GraphReadout GraphReadouts(const GraphScene& s)
{
    if (IsRatioVariant(s.variant))
        return RatioReadouts(s);
    GraphReadout r;
    const auto level = [&](int k) { return Value(s.columns, k, s.cursorWave) * PercentPerUnit; };
    const auto rlevel = [&](int k) {
        return (Value(s.columns, k, s.cursorWave) - Value(s.relative, k, s.cursorWave)) * PercentPerUnit;
    };
    const int c = ColumnAt(s.variant, s.cursorX, s.left, s.n);
    const int m = ColumnAt(s.variant, s.mouseX, s.left, s.n);
    const bool mouse = s.mouseX >= s.left;

    QString mouseText;
    if (mouse) {
        mouseText = Format("Mouse at Column: %d   %.1f nm  %.2f %%", {m, Nm(s, m), level(m)});
    }
    if (s.cursorX >= 0) {
        QString combined;
        switch (s.variant) {
        case GraphVariant::Normal:
            r.cursorText = Format(" Cursor at: %.1f nm   Level: %.2f %%,  Column: %d", {Nm(s, c), level(c), c});
            combined = Format("Mouse at Column: %d   %.1f nm  %.2f %%,  Cursor at: %.1f nm  Level: %.2f %%,  Column: %d",
                              {m, Nm(s, m), level(m), Nm(s, c), level(c), c});
            break;
        case GraphVariant::Double:
            r.cursorText = Format(" Cursor at: %.1f nm  Level: %.2f %%", {Nm(s, c), level(c)});
            combined = Format("Mouse at Column:%d  %.1f nm    Cursor at: %.1f nm  Level: %.2f %%",
                              {m, Nm(s, m), Nm(s, c), level(c)});
            break;
        case GraphVariant::Transmittance:
        case GraphVariant::Absorbance:
            break;
        case GraphVariant::Relative:
            r.cursorText = Format(" Cursor at: %.1f nm  Level: %.2f %%,  %.2f %%", {Nm(s, c), level(c), rlevel(c)});
            combined = Format("Mouse at Column: %d   %.1f nm  %.2f %%,  Cursor at: %.1f nm  Level: %.2f %%, %.2f %%",
                              {m, Nm(s, m), level(m), Nm(s, c), level(c), rlevel(c)});
            break;
        }
        r.cursorTextSet = true;
        r.statusSet = true;
        r.status = mouse ? combined : r.cursorText;
    } else if (mouse) {
        r.statusSet = true;
        r.status = mouseText;
    }
    return r;
}

GraphGeometry ComputeGraphGeometry(int n, double zoom, bool doubleSize, bool relative)
{
    GraphGeometry g;
    n = std::max(n, 0);
    if (doubleSize) {
        g.zoom = 1.0;
        g.baseline = 560;
        g.width = 2 * n + 40;
        g.height = 590;
        return g;
    }
    // The zoom commands have no lower bound of their own: a zoom below the
    // minimum (or not a number) would give an empty or negative image.
    if (!(zoom >= MinVerticalZoom))
        zoom = std::isnan(zoom) ? 1.0 : MinVerticalZoom;
    zoom = std::min(zoom, MaxVerticalZoom);
    g.zoom = zoom;
    g.baseline = Round(255 * zoom + 15);
    g.width = n + 40;
    g.height = relative ? Round(255 * zoom + 35 + g.baseline) : Round(255 * zoom + 45);
    return g;
}

}  // namespace valmo
