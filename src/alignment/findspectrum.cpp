#include "findspectrum.h"

#include "shared/konstatyapremenne.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace valmo {

namespace {

// Columns added on each side of the band's light.
constexpr int ColumnMargin = 3;
// Rows added to the band's half-peak extent on either side before the rows
// it touches are taken.
constexpr double EdgeAllowance = 0.5;
// Columns per block when following the band's middle along it.
constexpr int BlockColumns = 16;
// The strip editors' limits (camera window): topud from 2, widthud up to 2000.
constexpr int FirstUsableRow = 1;
constexpr int MaxStripColumns = 2000;
// Rows and columns the strip keeps clear of the picture's last ones, so that
// the strip computation's live-window check (position + size below the
// picture's size) keeps the proposal as it is.
constexpr int EdgeClearance = 2;

// The dark level of the picture and the noise of one pixel's light about it,
// from the median and the median absolute deviation of (a sample of) all
// pixels: the band covers far less than half the picture.
struct Dark {
    double level = 0.0;
    double noise = 0.0;
};

Dark DarkOf(const LightImage& light)
{
    const std::size_t total = static_cast<std::size_t>(light.Width()) * light.Height();
    const std::size_t stride = std::max<std::size_t>(1, total / 250000);
    std::vector<double> v;
    v.reserve(total / stride + 1);
    const double perFrame = 1.0 / light.Frames();
    for (std::size_t i = 0; i < total; i += stride)
        v.push_back(light.Row(0)[i] * perFrame);
    const auto median = [](std::vector<double>& a) {
        const auto mid = a.begin() + static_cast<std::ptrdiff_t>(a.size() / 2);
        std::nth_element(a.begin(), mid, a.end());
        return *mid;
    };
    Dark d;
    d.level = median(v);
    for (double& x : v)
        x = std::abs(x - d.level);
    // A picture without noise (a test pattern, a camera with its gain at
    // zero) still gets a noise that a few counts of light rise above.
    d.noise = std::max(1.4826 * median(v), 0.3);
    return d;
}

// The light of the picture above its dark level.
class Excess {
public:
    Excess(const LightImage& light, double dark) : light_(light), dark_(dark), perFrame_(1.0 / light.Frames()) {}
    double operator()(int x, int y) const { return light_.Row(y)[x] * perFrame_ - dark_; }
    // Sum over columns x0..x1 of row y.
    double RowSum(int y, int x0, int x1) const
    {
        const std::uint32_t* r = light_.Row(y);
        std::uint64_t s = 0;
        for (int x = x0; x <= x1; ++x)
            s += r[x];
        return static_cast<double>(s) * perFrame_ - dark_ * (x1 - x0 + 1);
    }

private:
    const LightImage& light_;
    double dark_;
    double perFrame_;
};

// The band's middle row along it: y = a + slope * (x - x0).
struct CentreLine {
    double a = 0.0;
    double slope = 0.0;
    double x0 = 0.0;
    double At(double x) const { return a + slope * (x - x0); }
};

// Share of row y's extent [y - 0.5, y + 0.5] inside [lo, hi].
double Overlap(int y, double lo, double hi)
{
    return std::max(0.0, std::min(y + 0.5, hi) - std::max(y - 0.5, lo));
}

// The band's profile across it, rows relative to the centre line, and where
// it falls to half its peak on either side.
struct BandEdges {
    bool found = false;
    double top = 0.0;     // negative: above the centre line
    double bottom = 0.0;  // positive: below it
};

BandEdges EdgesOf(const Excess& e, const CentreLine& line, int x0, int x1, double reach, int height)
{
    const int bins = static_cast<int>(std::ceil(reach)) + 1;
    std::vector<double> profile(static_cast<std::size_t>(2 * bins + 1), 0.0);
    for (int x = x0; x <= x1; ++x) {
        const double yc = line.At(x);
        const int y0 = std::max(0, static_cast<int>(std::floor(yc - reach)));
        const int y1 = std::min(height - 1, static_cast<int>(std::ceil(yc + reach)));
        for (int y = y0; y <= y1; ++y) {
            const double u = y - yc;
            const double fl = std::floor(u);
            const int b = static_cast<int>(fl) + bins;
            const double f = u - fl;
            const double v = e(x, y);
            if (b >= 0 && b < static_cast<int>(profile.size()))
                profile[static_cast<std::size_t>(b)] += v * (1.0 - f);
            if (b + 1 >= 0 && b + 1 < static_cast<int>(profile.size()))
                profile[static_cast<std::size_t>(b + 1)] += v * f;
        }
    }
    const auto peakIt = std::max_element(profile.begin(), profile.end());
    const int peak = static_cast<int>(peakIt - profile.begin());
    const double half = *peakIt / 2.0;
    BandEdges edges;
    if (!(*peakIt > 0.0))
        return edges;
    int i = peak;
    while (i > 0 && profile[static_cast<std::size_t>(i - 1)] >= half)
        --i;
    if (i == 0)
        return edges;  // no fall to half within reach
    const double dTop = profile[static_cast<std::size_t>(i)] - profile[static_cast<std::size_t>(i - 1)];
    edges.top = (i - 1) + (half - profile[static_cast<std::size_t>(i - 1)]) / dTop - bins;
    int k = peak;
    const int last = static_cast<int>(profile.size()) - 1;
    while (k < last && profile[static_cast<std::size_t>(k + 1)] >= half)
        ++k;
    if (k == last)
        return edges;
    const double dBottom = profile[static_cast<std::size_t>(k)] - profile[static_cast<std::size_t>(k + 1)];
    edges.bottom = k + (profile[static_cast<std::size_t>(k)] - half) / dBottom - bins;
    edges.found = true;
    return edges;
}

// The band's middle along it from the light's centre in blocks of columns,
// each measured between the rows `reach` above and below the line found so
// far. False when too few blocks carry light to tell a turn.
bool FollowBand(const Excess& e, double noise, int x0, int x1, int height, double reach, CentreLine& line)
{
    struct Block {
        double x, y, weight;
    };
    std::vector<Block> blocks;
    for (int bx = x0; bx <= x1; bx += BlockColumns) {
        const int bx1 = std::min(x1, bx + BlockColumns - 1);
        const double yc = line.At((bx + bx1) / 2.0);
        const double lo = yc - reach;
        const double hi = yc + reach;
        const int y0 = std::max(0, static_cast<int>(std::floor(lo - 0.5)));
        const int y1 = std::min(height - 1, static_cast<int>(std::ceil(hi + 0.5)));
        double s = 0.0, sx = 0.0, sy = 0.0, w2 = 0.0;
        for (int y = y0; y <= y1; ++y) {
            const double w = Overlap(y, lo, hi);
            if (w <= 0.0)
                continue;
            for (int x = bx; x <= bx1; ++x) {
                const double v = w * e(x, y);
                s += v;
                sx += v * x;
                sy += v * y;
            }
            w2 += w * w * (bx1 - bx + 1);
        }
        // Only blocks whose light clearly stands out of the noise.
        if (s > 8.0 * noise * std::sqrt(w2))
            blocks.push_back({sx / s, sy / s, s});
    }
    if (blocks.size() < 3)
        return false;
    const auto [minIt, maxIt] =
        std::minmax_element(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.x < b.x; });
    if (maxIt->x - minIt->x < 3.0 * BlockColumns)
        return false;

    // Weighted straight line through the blocks' centres, once more without
    // blocks far off it (a hot pixel, a reflection).
    std::vector<char> use(blocks.size(), 1);
    for (int pass = 0; pass < 2; ++pass) {
        double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (!use[i])
                continue;
            const Block& b = blocks[i];
            const double dx = b.x - line.x0;
            sw += b.weight;
            sx += b.weight * dx;
            sy += b.weight * b.y;
            sxx += b.weight * dx * dx;
            sxy += b.weight * dx * b.y;
        }
        const double det = sw * sxx - sx * sx;
        if (!(sw > 0.0) || !(std::abs(det) > 1e-12 * sw * sxx))
            return false;
        line.slope = (sw * sxy - sx * sy) / det;
        line.a = (sy - line.slope * sx) / sw;
        if (pass == 1)
            break;
        std::vector<double> off;
        for (const Block& b : blocks)
            off.push_back(std::abs(b.y - line.At(b.x)));
        std::vector<double> sorted = off;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const double limit = std::max(1.0, 5.0 * 1.4826 * sorted[sorted.size() / 2]);
        for (std::size_t i = 0; i < blocks.size(); ++i)
            use[i] = off[i] <= limit;
    }
    return true;
}

// The first and last column (xa, xb) whose light between the rows `reach`
// above and below the line stands out of the noise, and how many columns do;
// a three-column median first, so that single hot pixels do not count.
int LitColumns(const Excess& e, double noise, const CentreLine& line, double reach, int width, int height, int& xa,
               int& xb)
{
    std::vector<double> column(static_cast<std::size_t>(width), 0.0);
    double rows = 0.0;
    for (int x = 0; x < width; ++x) {
        const double yc = line.At(x);
        const int y0 = std::max(0, static_cast<int>(std::lround(yc - reach)));
        const int y1 = std::min(height - 1, static_cast<int>(std::lround(yc + reach)));
        double s = 0.0;
        for (int y = y0; y <= y1; ++y)
            s += e(x, y);
        column[static_cast<std::size_t>(x)] = s;
        rows = std::max(rows, static_cast<double>(y1 - y0 + 1));
    }
    std::vector<double> med(column.size());
    for (int x = 0; x < width; ++x) {
        const double a = column[static_cast<std::size_t>(std::max(0, x - 1))];
        const double b = column[static_cast<std::size_t>(x)];
        const double c = column[static_cast<std::size_t>(std::min(width - 1, x + 1))];
        med[static_cast<std::size_t>(x)] = std::max(std::min(a, b), std::min(std::max(a, b), c));
    }
    std::vector<double> smooth(column.size());
    for (int x = 0; x < width; ++x) {
        const int x0 = std::max(0, x - 2), x1 = std::min(width - 1, x + 2);
        double s = 0.0;
        for (int k = x0; k <= x1; ++k)
            s += med[static_cast<std::size_t>(k)];
        smooth[static_cast<std::size_t>(x)] = s / (x1 - x0 + 1);
    }
    const double columnNoise = noise * std::sqrt(rows / 5.0);
    const double top = *std::max_element(smooth.begin(), smooth.end());
    const double threshold = std::max(5.0 * columnNoise, 0.005 * top);
    int first = -1, last = -1, lit = 0;
    for (int x = 0; x < width; ++x) {
        if (smooth[static_cast<std::size_t>(x)] > threshold) {
            if (first < 0)
                first = x;
            last = x;
            ++lit;
        }
    }
    if (lit > 0) {
        xa = first;
        xb = last;
    }
    return lit;
}

}  // namespace

SpectrumProposal FindSpectrum(const LightImage& light)
{
    SpectrumProposal p;
    p.refusal = NoSpectrumText;
    if (light.Empty()) {
        p.failure = FindFailure::NoFrames;
        return p;
    }
    const int width = light.Width();
    const int height = light.Height();
    if (width < 2 * EdgeClearance + 8 || height < 2 * EdgeClearance + FirstUsableRow + 1) {
        p.failure = FindFailure::NoLight;
        return p;
    }
    const Dark dark = DarkOf(light);
    const Excess e(light, dark.level);

    // 1. The rows: the brightest of the row sums (three at a time), and the
    // rows about it holding at least half of it.
    std::vector<double> rowSum(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rowSum[static_cast<std::size_t>(y)] = e.RowSum(y, 0, width - 1);
    std::vector<double> smooth(rowSum.size());
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(0, y - 1), y1 = std::min(height - 1, y + 1);
        double s = 0.0;
        for (int k = y0; k <= y1; ++k)
            s += rowSum[static_cast<std::size_t>(k)];
        smooth[static_cast<std::size_t>(y)] = s / (y1 - y0 + 1);
    }
    const int peakRow = static_cast<int>(std::max_element(smooth.begin(), smooth.end()) - smooth.begin());
    const double peak = smooth[static_cast<std::size_t>(peakRow)];
    const double rowNoise = dark.noise * std::sqrt(static_cast<double>(width) / 3.0);
    if (!(peak > 10.0 * rowNoise)) {
        p.failure = FindFailure::NoLight;
        return p;
    }
    int ya = peakRow, yb = peakRow;
    while (ya > 0 && smooth[static_cast<std::size_t>(ya - 1)] >= peak / 2.0)
        --ya;
    while (yb < height - 1 && smooth[static_cast<std::size_t>(yb + 1)] >= peak / 2.0)
        ++yb;
    // Light over half the picture is no band; nor is light that is still
    // bright at the picture's top or bottom edge, where the band (if it is
    // one) is not all in view.
    if (yb - ya + 1 > height / 2 || ya == 0 || yb == height - 1) {
        p.failure = FindFailure::NotABand;
        return p;
    }

    // 2. The columns whose light in those rows (and a few more) stands out
    // of the noise.
    const int spread = std::max(3, (yb - ya + 1) / 2);
    CentreLine line;
    line.a = (ya + yb) / 2.0;
    double reach = (yb - ya + 1) / 2.0 + spread;
    int xa = 0, xb = width - 1;
    line.x0 = (xa + xb) / 2.0;
    if (LitColumns(e, dark.noise, line, reach, width, height, xa, xb) < 8) {
        p.failure = FindFailure::TooNarrow;
        return p;
    }
    line.a = line.At((xa + xb) / 2.0);
    line.x0 = (xa + xb) / 2.0;

    // 3. The band's middle along it and its own height across it, each
    // measured with the other: the middle between rows that follow the line
    // found so far, the height on the light gathered about that line.
    // The columns are those again along the line found, so that a turned
    // band is followed beyond the rows it was first seen in.
    BandEdges edges;
    bool followed = false;
    for (int pass = 0; pass < 4; ++pass) {
        CentreLine next = line;
        if (FollowBand(e, dark.noise, xa, xb, height, reach, next)) {
            line = next;
            followed = true;
        }
        const BandEdges found = EdgesOf(e, line, xa, xb, reach + 2.0, height);
        if (found.found) {
            edges = found;
            const double half = std::max(-edges.top, edges.bottom);
            reach = half + std::max(3.0, 0.25 * (edges.bottom - edges.top));
        } else {
            reach *= 1.5;
        }
        int na = xa, nb = xb;
        if (LitColumns(e, dark.noise, line, reach, width, height, na, nb) >= 8) {
            xa = na;
            xb = nb;
        }
    }
    if (!edges.found) {
        p.failure = FindFailure::NotABand;
        return p;
    }

    // 4. The rows holding the band at half its peak or more wherever it runs
    // between the first and the last column, and the row beyond where that
    // extent ends within half a row of it: the band's soft edge still puts
    // light there, a few percent of a narrow band's on each side.
    const double yTop = std::min(line.At(xa), line.At(xb)) + edges.top - EdgeAllowance;
    const double yBottom = std::max(line.At(xa), line.At(xb)) + edges.bottom + EdgeAllowance;
    int firstRow = static_cast<int>(std::floor(yTop - 0.5)) + 1;
    int lastRow = static_cast<int>(std::ceil(yBottom + 0.5)) - 1;
    firstRow = std::max(firstRow, FirstUsableRow);
    lastRow = std::min(lastRow, height - 1 - EdgeClearance);
    if (lastRow < firstRow) {
        p.failure = FindFailure::NoLight;
        return p;
    }
    int firstColumn = std::max(0, xa - ColumnMargin);
    int lastColumn = std::min(width - 1 - EdgeClearance, xb + ColumnMargin);
    lastColumn = std::min(lastColumn, firstColumn + MaxStripColumns - 1);

    if (lastRow - firstRow + 1 > StripMaxHeight) {
        // The StripMaxHeight rows with the most light; of those about as
        // bright as the best, the one nearest the band's middle.
        p.heightLimited = true;
        const int n = lastRow - firstRow + 1;
        std::vector<double> rows(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            rows[static_cast<std::size_t>(i)] = e.RowSum(firstRow + i, firstColumn, lastColumn);
        std::vector<double> window;
        double s = 0.0;
        for (int i = 0; i < n; ++i) {
            s += rows[static_cast<std::size_t>(i)];
            if (i >= StripMaxHeight)
                s -= rows[static_cast<std::size_t>(i - StripMaxHeight)];
            if (i >= StripMaxHeight - 1)
                window.push_back(s);
        }
        const double best = *std::max_element(window.begin(), window.end());
        const double tolerance =
            3.0 * dark.noise * std::sqrt(static_cast<double>(StripMaxHeight) * (lastColumn - firstColumn + 1));
        const double middle = (yTop + yBottom) / 2.0;
        int chosen = 0;
        double nearest = 1e300;
        for (std::size_t i = 0; i < window.size(); ++i) {
            if (window[i] < best - tolerance)
                continue;
            const double centre = firstRow + static_cast<double>(i) + (StripMaxHeight - 1) / 2.0;
            if (std::abs(centre - middle) < nearest) {
                nearest = std::abs(centre - middle);
                chosen = static_cast<int>(i);
            }
        }
        firstRow += chosen;
        lastRow = firstRow + StripMaxHeight - 1;
    }

    p.found = true;
    p.refusal.clear();
    p.firstColumn = firstColumn;
    p.firstRow = firstRow;
    p.width = lastColumn - firstColumn + 1;
    p.height = lastRow - firstRow + 1;
    p.left = firstColumn + 1;
    p.top = firstRow + 1;
    p.tiltMeasured = followed;
    p.tiltDegrees = followed ? -std::atan(line.slope) * 180.0 / std::numbers::pi : 0.0;
    p.bandHeight = edges.bottom - edges.top;
    p.centreRow = line.At(firstColumn + (p.width - 1) / 2.0);
    return p;
}

}  // namespace valmo
