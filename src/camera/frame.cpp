#include "frame.h"
#include "stripsum.h"

#include "alignment/rowshift.h"
#include "measure/measure.h"
#include "shared/konstatyapremenne.h"
#include "shared/messages.h"
#include "shared/ticks.h"
#include "shared/vectorstate.h"
#include "shared/pixels.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

static_assert(sizeof(TPixel) == 3, "a strip pixel is three packed bytes");

namespace {

// Per-column channel sums of the strip rows: blue, green, red of column k at
// 3k, 3k + 1, 3k + 2.
std::vector<std::uint32_t>& ColumnSums()
{
    static std::vector<std::uint32_t> sums;
    return sums;
}

// The straightened strip's working buffers: the shifted sums in
// 1/RowShiftWeightOne, and rows that reach past the frame's edge copied with
// black beyond it.
struct StraightenBuffers {
    std::vector<std::uint32_t> sums;
    std::vector<std::uint8_t> padded;
};

StraightenBuffers& Straighten()
{
    static StraightenBuffers buffers;
    return buffers;
}

void ReserveStraightenBuffers(int stripWidth)
{
    StraightenBuffers& b = Straighten();
    const std::size_t columns = static_cast<std::size_t>(std::max(stripWidth, 0));
    if (b.sums.size() < columns * 3)
        b.sums.resize(columns * 3);
    const std::size_t padded = static_cast<std::size_t>(StripMaxHeight) * (columns + 1) * 3;
    if (b.padded.size() < padded)
        b.padded.resize(padded);
}

// The plan the strip rows are summed along this frame, or nullptr when they
// are summed as they are: straightening off, a line strip type, or a shape
// that moves no row.
const valmo::RowShiftPlan* ActivePlan(int rows)
{
    if (!StraightenLines || StripType != 0 || rows <= 0 || rows > StripMaxHeight)
        return nullptr;
    static valmo::RowShiftPlan plan;
    static TLineShape planned;
    static int plannedRows = -1;
    if (rows != plannedRows || !(LineShape == planned)) {
        plan = valmo::PlanRowShifts(LineShape, rows);
        planned = LineShape;
        plannedRows = rows;
    }
    if (plan.rows != rows || plan.IsIdentity())
        return nullptr;
    return &plan;
}

// Appends text to a fixed buffer; never overruns it.
class CaptionBuffer {
public:
    void Add(std::string_view s)
    {
        const std::size_t n = std::min(s.size(), sizeof buf_ - len_);
        std::memcpy(buf_ + len_, s.data(), n);
        len_ += n;
    }
    void Add(long long v)
    {
        char tmp[24];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
        Add(std::string_view(tmp, static_cast<std::size_t>(res.ptr - tmp)));
    }
    // Fixed point with one decimal, as Format("%.1f").
    void AddFixed1(double v)
    {
        char tmp[400];
        std::string_view s;
        if (std::isnan(v)) {
            s = "Nan";
        } else if (std::isinf(v)) {
            s = v > 0 ? "+Inf" : "-Inf";
        } else {
            const auto res = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, 1);
            s = std::string_view(tmp, static_cast<std::size_t>(res.ptr - tmp));
            if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string_view::npos)
                s.remove_prefix(1);  // no negative zero
        }
        Add(s);
    }
    std::string_view View() const { return std::string_view(buf_, len_); }

private:
    char buf_[256] = {};
    std::size_t len_ = 0;
};

// The strip as it can be processed: the counts, limited to what the arrays
// hold.
struct StripExtent {
    int columns = 0;
    int rows = 0;
};

StripExtent Extent()
{
    StripExtent e;
    if (StripWidth <= 0 || StripHeight <= 0)
        return e;
    std::size_t columns = std::min<std::size_t>(static_cast<std::size_t>(StripWidth), SpectrumColumns.size());
    const std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(StripHeight), StripRows.size());
    for (std::size_t j = 0; j < rows; ++j)
        columns = std::min(columns, StripRows[j].size());
    if (StripType > 0)
        columns = std::min(columns, StripOffsets.size());
    e.columns = static_cast<int>(columns);
    e.rows = columns > 0 ? static_cast<int>(rows) : 0;
    return e;
}

// Frame access with every read checked against the buffer.
struct Frame {
    const std::uint8_t* data = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytes = 0;

    bool HasPixelAt(std::int64_t offset) const { return data && offset >= 0 && offset <= bytes - 3; }
};

// Copies strip row j (frame row StripTop + j, columns StripLeft ..) into
// `dest`, `columns` pixels; pixels outside the frame are black. Reversed when
// `mirror`.
void CopyStripRow(const Frame& f, int j, int columns, bool mirror, TPixel* dest)
{
    const std::int64_t fy = static_cast<std::int64_t>(StripTop) + j;
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    if (f.data && fy >= 0 && fy < f.height) {
        lo = std::clamp<std::int64_t>(-static_cast<std::int64_t>(StripLeft), 0, columns);
        hi = std::clamp<std::int64_t>(f.width - StripLeft, 0, columns);
    }
    if (hi <= lo) {
        std::memset(static_cast<void*>(dest), 0, static_cast<std::size_t>(columns) * 3);
        return;
    }
    const std::uint8_t* src = f.data + (fy * f.width + StripLeft) * 3;
    if (!mirror) {
        std::memset(static_cast<void*>(dest), 0, static_cast<std::size_t>(lo) * 3);
        std::memcpy(static_cast<void*>(dest + lo), src + lo * 3, static_cast<std::size_t>(hi - lo) * 3);
        std::memset(static_cast<void*>(dest + hi), 0, static_cast<std::size_t>(columns - hi) * 3);
        return;
    }
    for (std::int64_t k = 0; k < columns; ++k) {
        TPixel& d = dest[columns - 1 - k];
        if (k >= lo && k < hi) {
            const std::uint8_t* p = src + k * 3;
            d = {p[0], p[1], p[2]};
        } else {
            d = {0, 0, 0};
        }
    }
}

// Copies the line strip (the pixels at StripOffsets) into `dest`.
void CopyLineRow(const Frame& f, int columns, bool mirror, TPixel* dest)
{
    for (int k = 0; k < columns; ++k) {
        const std::int64_t off = StripOffsets[static_cast<std::size_t>(k)];
        TPixel& d = dest[mirror ? columns - 1 - k : k];
        if (f.HasPixelAt(off)) {
            const std::uint8_t* p = f.data + off;
            d = {p[0], p[1], p[2]};
        } else {
            d = {0, 0, 0};
        }
    }
}

// What one column adds to the peak wave (PeakWaveInput).
inline double PeakInput(double max, double filtered)
{
    if (max < PeakLeanStart)
        return max;
    const double weight = std::min(1.0, (max - PeakLeanStart) / (255.0 - PeakLeanStart));
    return max + weight * filtered * PeakLeanShare;
}

// The five-point filter over element `wave` of columns 2 .. n - 3; the
// first two and last two columns keep their unfiltered values. Every output
// is taken from the unfiltered values, which ride along in a rolling window,
// so a symmetric line keeps its centre instead of drifting left. input(k)
// gives column k's unfiltered value, asked for once per column in ascending
// order before the column is written, so a per-column step that feeds the
// filter runs in the same pass.
template <typename Input>
void FivePointFilter(int wave, int n, Input input)
{
    if (n <= 0)
        return;
    constexpr std::ptrdiff_t stride = sizeof(TSpectrumColumn) / sizeof(double);
    double* const values = SpectrumColumns[0].data() + wave;
    const auto at = [values](int k) -> double& { return values[k * stride]; };
    if (n < 5) {
        for (int k = 0; k < n; ++k)
            at(k) = input(k);
        return;
    }
    // Columns k - 2 .. k + 1, unfiltered and weighted.
    double x0 = input(0), x1 = input(1), x2 = input(2), x3 = input(3);
    double w0 = 0.2 * x0, w1 = 0.2 * x1, w2 = 0.2 * x2, w3 = 0.2 * x3;
    at(0) = x0;
    at(1) = x1;
    for (int k = 2; k <= n - 3; ++k) {
        const double x4 = input(k + 2);
        const double w4 = 0.2 * x4;
        at(k) = w4 + w3 + w0 + w1 + w2;
        w0 = w1;
        w1 = w2;
        w2 = w3;
        w3 = w4;
        x2 = x3;
        x3 = x4;
    }
    at(n - 2) = x2;
    at(n - 1) = x3;
}

// This frame's per-column channel sums: blue, green, red of column k at
// sums[3k], [3k + 1], [3k + 2], with the strip rows copied into StripRows
// (turned by 180 degrees when flipped). A strip that lies inside the frame
// is summed straight from the frame, and when `preview` is given and holds
// exactly the strip, the strip preview is written in the same pass. Returns
// whether it was.
bool SumStripColumns(const Frame& f, int n, int rows, QImage* preview, std::uint32_t* sums)
{
    std::fill_n(sums, static_cast<std::size_t>(n) * 3, 0u);
    if (n <= 0 || rows <= 0)
        return false;
    const bool inside = StripType == 0 && !FlipStrip && f.data && StripLeft >= 0 && StripTop >= 0 &&
                        static_cast<std::int64_t>(StripLeft) + n <= f.width &&
                        static_cast<std::int64_t>(StripTop) + rows <= f.height;
    const bool withPreview = inside && preview && std::min(StripWidth, preview->width()) == n &&
                             std::min(StripHeight, preview->height()) == rows;

    std::uint8_t* previewBits = withPreview ? preview->bits() : nullptr;
    const std::int64_t previewStride = withPreview ? preview->bytesPerLine() : 0;

    constexpr int Chunk = 64;
    const std::uint8_t* src[Chunk];
    std::uint8_t* copy[Chunk];
    std::uint32_t* slotRows[Chunk];
    StripRowsPass pass;
    pass.src = src;
    pass.copy = inside ? copy : nullptr;
    pass.preview = withPreview ? slotRows : nullptr;
    pass.columns = n;
    for (int j0 = 0; j0 < rows; j0 += Chunk) {
        pass.rows = std::min(Chunk, rows - j0);
        for (int i = 0; i < pass.rows; ++i) {
            const int j = j0 + i;
            const int destRow = FlipStrip ? rows - 1 - j : j;
            TPixel* dest = StripRows[static_cast<std::size_t>(destRow)].data();
            if (inside) {
                src[i] = f.data + ((StripTop + j) * f.width + StripLeft) * 3;
                copy[i] = reinterpret_cast<std::uint8_t*>(dest);
                if (withPreview)
                    slotRows[i] = reinterpret_cast<std::uint32_t*>(previewBits + j * previewStride);
            } else {
                if (StripType > 0)
                    CopyLineRow(f, n, FlipStrip, dest);
                else
                    CopyStripRow(f, j, n, FlipStrip, dest);
                src[i] = reinterpret_cast<const std::uint8_t*>(dest);
            }
        }
        AddStripRows(pass, sums);
    }
    return withPreview;
}

// This frame's per-column sums with every strip row shifted back along
// `plan`: row j's pixel at strip column k is read between frame columns
// StripLeft + k + offset and the next one, weighted as the plan says, and
// black where that lies outside the frame. The sums are rounded to whole
// levels (halves to even), so the steps after them see sums as from an
// unshifted strip; flipped, the columns are mirrored afterwards. The strip
// rows are copied into StripRows as they are.
void SumStraightenedColumns(const Frame& f, int n, int rows, const valmo::RowShiftPlan& plan, std::uint32_t* sums)
{
    for (int j = 0; j < rows; ++j) {
        const int destRow = FlipStrip ? rows - 1 - j : j;
        CopyStripRow(f, j, n, FlipStrip, StripRows[static_cast<std::size_t>(destRow)].data());
    }

    StraightenBuffers& buf = Straighten();
    const std::size_t values = static_cast<std::size_t>(n) * 3;
    const std::size_t rowBytes = values + 3;
    if (buf.sums.size() < values || buf.padded.size() < static_cast<std::size_t>(rows) * rowBytes)
        ReserveStraightenBuffers(n);  // only when ComputeStrip did not reserve
    std::uint32_t* shifted = buf.sums.data();
    std::fill_n(shifted, values, 0u);

    const std::uint8_t* src[StripMaxHeight];
    int weight[StripMaxHeight];
    for (int j = 0; j < rows; ++j) {
        const valmo::RowShift& r = plan.shift[static_cast<std::size_t>(j)];
        weight[j] = r.weight;
        const std::int64_t fy = static_cast<std::int64_t>(StripTop) + j;
        const std::int64_t fx = static_cast<std::int64_t>(StripLeft) + r.offset;  // frame column of the first tap
        if (f.data && fy >= 0 && fy < f.height && fx >= 0 && fx + n + 1 <= f.width) {
            src[j] = f.data + (fy * f.width + fx) * 3;
            continue;
        }
        std::uint8_t* pad = buf.padded.data() + static_cast<std::size_t>(j) * rowBytes;
        std::memset(pad, 0, rowBytes);
        if (f.data && fy >= 0 && fy < f.height) {
            const std::int64_t lo = std::clamp<std::int64_t>(-fx, 0, n + 1);
            const std::int64_t hi = std::clamp<std::int64_t>(f.width - fx, 0, n + 1);
            if (hi > lo)
                std::memcpy(pad + lo * 3, f.data + (fy * f.width + fx + lo) * 3, static_cast<std::size_t>(hi - lo) * 3);
        }
        src[j] = pad;
    }
    ShiftedRowsPass pass;
    pass.src = src;
    pass.weight = weight;
    pass.rows = rows;
    pass.columns = n;
    AddShiftedRows(pass, shifted);

    // Back to whole levels, halves to even.
    constexpr std::uint32_t one = valmo::RowShiftWeightOne;
    static_assert(std::has_single_bit(one), "the weights add up to a power of two");
    constexpr int bits = std::countr_zero(one);
    for (int k = 0; k < n; ++k) {
        const int dest = FlipStrip ? n - 1 - k : k;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v = shifted[static_cast<std::size_t>(k) * 3 + c];
            std::uint32_t q = v >> bits;
            const std::uint32_t rest = v & (one - 1);
            if (rest > one / 2 || (rest == one / 2 && (q & 1u)))
                ++q;
            sums[static_cast<std::size_t>(dest) * 3 + c] = q;
        }
    }
}

// The spectrum work on this frame; returns whether the strip preview was written
// on the way.
bool SpectrumWork(const Frame& f, double r, const FrameSwitches& sw, QImage* preview)
{
    const StripExtent ext = Extent();
    const int n = ext.columns;
    const int rows = ext.rows;

    TotalRed = TotalGreen = TotalBlue = TotalAll = 0;
    PixelCount = 0;

    // Strip extraction into StripRows (turned by 180 degrees when flipped)
    // and the per-column sums of this frame.
    auto& sums = ColumnSums();
    const std::size_t values = static_cast<std::size_t>(n) * 3;
    if (sums.size() < values)
        sums.resize(values);  // only when ComputeStrip did not reserve
    bool previewed = false;
    if (const valmo::RowShiftPlan* plan = ActivePlan(rows))
        SumStraightenedColumns(f, n, rows, *plan, sums.data());
    else
        previewed = SumStripColumns(f, n, rows, preview, sums.data());
    PixelCount = static_cast<std::int32_t>(static_cast<std::int64_t>(n) * rows);

    // Averaging over frames and the dark: the sums the per-column steps
    // use, or nullptr for this frame's own sums.
    const double* prepared = valmo::PrepareColumnSums(sums.data(), values, rows);

    if (TotaliserShown) {
        std::int64_t blue = 0, green = 0, red = 0;
        for (std::size_t k = 0; k < values; k += 3) {
            blue += sums[k];
            green += sums[k + 1];
            red += sums[k + 2];
        }
        TotalBlue = static_cast<std::int32_t>(blue);
        TotalGreen = static_cast<std::int32_t>(green);
        TotalRed = static_cast<std::int32_t>(red);
    }
    TotalAll = static_cast<std::int32_t>(static_cast<std::int64_t>(TotalRed) + TotalGreen + TotalBlue);

    // Noise floor: the third row from the bottom, the whole frame width.
    if (DetectNoise && f.width > 0 && f.height >= 3 && f.data) {
        const std::uint8_t* p = f.data + (f.height - 3) * f.width * 3;
        std::uint64_t blue = 0, green = 0, red = 0;
        for (std::int64_t x = 0; x < f.width; ++x, p += 3) {
            blue += p[0];
            green += p[1];
            red += p[2];
        }
        NoisePixel = {p[-3], p[-2], p[-1]};
        NoiseBlue = static_cast<double>(blue) / static_cast<double>(f.width);
        NoiseGreen = static_cast<double>(green) / static_cast<double>(f.width);
        NoiseRed = static_cast<double>(red) / static_cast<double>(f.width);
    }

    const double a = AggressiveFilter ? 0.95 : 0.8;
    const double b = AggressiveFilter ? 0.025 : 0.1;
    const double cut = LevelCut;
    for (int k = 0; k < n; ++k) {
        TSpectrumColumn& c = SpectrumColumns[static_cast<std::size_t>(k)];
        // The sums start at 1e-16, so a black column never gives exactly 0.
        double blue, green, red;
        if (prepared) {
            const double* p = prepared + static_cast<std::size_t>(k) * 3;
            blue = (1e-16 + p[0]) * r;
            green = (1e-16 + p[1]) * r;
            red = (1e-16 + p[2]) * r;
        } else {
            const std::uint32_t* s = &sums[static_cast<std::size_t>(k) * 3];
            blue = (1e-16 + s[0]) * r;
            green = (1e-16 + s[1]) * r;
            red = (1e-16 + s[2]) * r;
        }
        if (LevelCut > 0) {
            if (blue < cut) blue = 1.0;
            if (green < cut) green = 1.0;
            if (red < cut) red = 1.0;
        }
        if (DetectNoise) {
            blue -= NoiseBlue;
            green -= NoiseGreen;
            red -= NoiseRed;
            if (blue < 0.0) blue = 0.0;
            if (green < 0.0) green = 0.0;
            if (red < 0.0) red = 0.0;
        }
        c[Blue] = blue;
        c[Green] = green;
        c[Red] = red;
        c[Mean] = (blue + green + red) * 0.333333333;
        double mx = green;
        if (blue > mx) mx = blue;
        if (red > mx) mx = red;
        c[Max] = mx;
        c[Filtered] = c[Filtered] * a + mx * b + c[Mean] * b;
    }

    if (sw.horizontalFilter)
        FivePointFilter(Filtered, n, [](int k) { return SpectrumColumns[static_cast<std::size_t>(k)][Filtered]; });

    // The peak wave's time step feeds its spatial filter in the same pass.
    if (sw.peakDetect) {
        FivePointFilter(Peak, n, [](int k) {
            const TSpectrumColumn& c = SpectrumColumns[static_cast<std::size_t>(k)];
            return c[Peak] * 0.9 + PeakInput(c[Max], c[Filtered]) * 0.1;
        });
    }
    return previewed;
}

// Slots [from, to) of a preview row become black; byte 3 is kept.
void BlackSlots(std::uint32_t* row, std::int64_t from, std::int64_t to)
{
    for (std::int64_t k = from; k < to; ++k)
        row[k] &= 0xFF000000u;
}

// Bytes 0..2 of `count` slots from `src`, byte 3 of `dst` kept.
void CopySlotColours(const std::uint32_t* src, std::uint32_t* dst, int count)
{
    for (int k = 0; k < count; ++k)
        dst[k] = (dst[k] & 0xFF000000u) | (src[k] & 0x00FFFFFFu);
}

void StripPreview(const Frame& f, QImage& img)
{
    const int columns = std::min(StripWidth, img.width());
    if (columns <= 0)
        return;
    const std::int64_t stride = img.bytesPerLine();
    std::uint8_t* bits = img.bits();
    const auto row = [bits, stride](int y) { return reinterpret_cast<std::uint32_t*>(bits + y * stride); };
    if (StripType > 0) {
        // Four identical rows: the samples gathered into the first, which
        // the others copy.
        const int lines = std::min(4, img.height());
        const int n = std::min<std::int64_t>(columns, static_cast<std::int64_t>(StripOffsets.size()));
        if (lines <= 0)
            return;
        auto* first = reinterpret_cast<std::uint8_t*>(row(0));
        for (int k = 0; k < n; ++k) {
            const std::int64_t off = StripOffsets[static_cast<std::size_t>(k)];
            std::uint8_t* slot = first + 4 * k;
            if (f.HasPixelAt(off)) {
                const std::uint8_t* p = f.data + off;
                slot[0] = p[0];
                slot[1] = p[1];
                slot[2] = p[2];
            } else {
                slot[0] = slot[1] = slot[2] = 0;
            }
        }
        for (int y = 1; y < lines; ++y)
            CopySlotColours(row(0), row(y), n);
        return;
    }
    // The strip rows, each as one run of frame pixels between black ends
    // where the strip reaches past the frame.
    const int lines = std::min(StripHeight, img.height());
    for (int j = 0; j < lines; ++j) {
        std::uint32_t* out = row(j);
        const std::int64_t fy = static_cast<std::int64_t>(StripTop) + j;
        std::int64_t lo = 0;
        std::int64_t hi = 0;
        if (f.data && fy >= 0 && fy < f.height) {
            lo = std::clamp<std::int64_t>(-static_cast<std::int64_t>(StripLeft), 0, columns);
            hi = std::clamp<std::int64_t>(f.width - StripLeft, 0, columns);
        }
        if (hi <= lo) {
            BlackSlots(out, 0, columns);
            continue;
        }
        BlackSlots(out, 0, lo);
        CopyPixelsToSlots(f.data + (fy * f.width + StripLeft + lo) * 3, out + lo, static_cast<int>(hi - lo));
        BlackSlots(out, hi, columns);
    }
}

}  // namespace

void FrameSink::PostMainRedraw()
{
    valmo::PostMessage(MainWindowHandle, valmo::MSG_MAIN_VIEW, valmo::VIEW_REDRAW, 1);
}

void FrameSink::PostTotaliserRefresh()
{
    valmo::PostMessage(TotaliserWindowHandle, valmo::MSG_TOTALISER, valmo::TOTAL_REFRESH, 1);
}

double PeakWaveInput(double max, double filtered)
{
    return PeakInput(max, filtered);
}

FrameSwitches CurrentFrameSwitches()
{
    FrameSwitches s;
    s.freeze = IsChecked(Menus.freezemn);
    s.horizontalFilter = IsChecked(Menus.horfiltermn);
    s.peakDetect = IsChecked(Menus.peakdetectmn);
    s.previewStrip = IsChecked(Menus.previewstripmn);
    s.liveWindowShown = IsChecked(Menus.livevideowindmn);
    return s;
}

void ReserveFrameBuffers(int stripWidth)
{
    auto& sums = ColumnSums();
    const std::size_t values = static_cast<std::size_t>(std::max(stripWidth, 0)) * 3;
    if (sums.size() < values)
        sums.resize(values);
    valmo::ReserveMeasureBuffers(stripWidth);
    ReserveStraightenBuffers(stripWidth);
}

void ProcessFrame(const std::uint8_t* data, int width, int height, const FrameSwitches& sw, FrameSink& sink)
{
    // The frame arrives between GUI events, usually right after Qt has
    // drawn; the loops below run several times faster with that state cleared.
    valmo::ClearUpperVectorState();

    Frame f;
    if (data && width > 0 && height > 0) {
        f.data = data;
        f.width = width;
        f.height = height;
        f.bytes = f.width * f.height * 3;
    }

    // 1. Frame-rate estimate; two frames within one millisecond leave it.
    const std::uint32_t now = valmo::GetTickCount32();
    const std::int64_t dt = static_cast<std::int64_t>(now) - static_cast<std::int64_t>(LastFrameTick);
    if (dt != 0)
        MeasuredFps = (1.0 / (static_cast<double>(dt) * 0.001)) * 0.05 + MeasuredFps * 0.95;
    LastFrameTick = valmo::GetTickCount32();

    // 2. Caption.
    {
        CaptionBuffer caption;
        caption.Add("Video size: ");
        caption.Add(static_cast<long long>(width));
        caption.Add("\u00d7");
        caption.Add(static_cast<long long>(height));
        caption.Add(" px   ");
        caption.AddFixed1(MeasuredFps);
        caption.Add(" fps   Strip size: ");
        caption.Add(static_cast<long long>(StripWidth));
        caption.Add("\u00d7");
        caption.Add(static_cast<long long>(StripHeight));
        caption.Add(" px");
        const int average = valmo::ValidAverage(valmo::Measure().average);
        if (average > 1) {
            caption.Add("   Average: ");
            caption.Add(static_cast<long long>(average));
            caption.Add(" frames");
        }
        sink.SetVideoCaption(caption.View());
    }

    // 3.
    const double r = StripHeight > 0 ? 1.0 / StripHeight : 0.0;
    sink.SetWidthMaximum(width);

    // 4. Live window.
    if (sw.liveWindowShown && LastFrameTick > NextLiveTick && f.data) {
        // Copied only into a 32-bit bitmap of exactly the frame's pixel count.
        QImage* live = sink.LiveBitmap();
        if (live && CopyFrameToImage(f.data, width, height, *live)) {
            sink.LiveBitmapUpdated();
            NextLiveTick = LastFrameTick + static_cast<std::uint32_t>(LiveInterval);
        }
    }

    // The strip preview's bitmap, taken now: the spectrum work writes the
    // preview while it reads the strip rows anyway, whenever it can.
    QImage* strip = sw.previewStrip ? sink.StripBitmap() : nullptr;
    if (strip && (strip->isNull() || strip->depth() != 32))
        strip = nullptr;

    // 5.-14. The spectrum, unless frozen.
    bool previewed = false;
    if (!sw.freeze) {
        previewed = SpectrumWork(f, r, sw, strip);
        sink.PostMainRedraw();
        if (TotaliserShown)
            sink.PostTotaliserRefresh();
    }

    // 15. Strip preview.
    if (strip) {
        if (!previewed)
            StripPreview(f, *strip);
        sink.StripBitmapUpdated();
    }
}
