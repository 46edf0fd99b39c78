/*
 * Turns editor values into strip geometry held in shared globals. PlannedStrip and ComputeStrip
 * both pass their input through Corrected first; the former only returns the rectangle, while the
 * latter writes the globals, fills the per-column byte offsets, resizes the spectrum buffers and
 * returns the sizes for the widgets. Order matters in ComputeStrip, since the offsets need the
 * full height before it is reduced.
 */
#include "strip.h"

#include "frame.h"

#include "shared/format.h"
#include "shared/konstatyapremenne.h"
#include "shared/rounding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

StripInput StripInputFromState(int left, int top, int width, int height, bool liveShown, int liveImageWidth,
                               int liveImageHeight)
{
    StripInput in;
    in.left = left;
    in.top = top;
    in.width = width;
    in.height = height;
    in.stripType = StripType;
    in.resolutionWidth = ResolutionWidth;
    in.lowNm = LowNm;
    in.highNm = HighNm;
    in.liveShown = liveShown;
    in.liveImageWidth = liveImageWidth;
    in.liveImageHeight = liveImageHeight;
    return in;
}

QString PxPerNmText(int width, int lowNm, int highNm)
{
    const int range = highNm - lowNm;
    // Guards the division; 1070 columns over 400 to 850 nm give 1070 / 450, shown as 2.38.
    if (range == 0)
        return QStringLiteral("--- px/nm");
    return valmo::Format("%.2f px/nm", {static_cast<double>(width) / range});
}

namespace {

// The editor values after the live-window correction.
struct CorrectedInput {
    int L, T, W, H;
    bool widthReset = false;
    bool heightReset = false;
};

CorrectedInput Corrected(const StripInput& in)
{
    CorrectedInput c{in.left, in.top, in.width, in.height};
    // The strip must stay inside the live image while it is shown.
    if (in.liveShown) {
        // The sum is widened so that large editor values cannot overflow int. Reaching the edge
        // already counts: 220 + 1070 = 1290 against a 1280 wide image resets the width to 1.
        if (static_cast<long long>(c.L) + c.W >= in.liveImageWidth) {
            c.W = 1;
            c.widthReset = true;
        }
        if (static_cast<long long>(c.H) + c.T >= in.liveImageHeight) {
            c.H = 1;
            c.heightReset = true;
        }
    }
    return c;
}

}  // namespace

StripRect PlannedStrip(const StripInput& in)
{
    const CorrectedInput c = Corrected(in);
    StripRect r;
    r.left = c.L - 1;
    r.top = c.T - 1;
    r.width = std::max(c.W, 1);
    // Has to match the height ComputeStrip ends with: one row for the line types, otherwise 1 to
    // StripMaxHeight.
    r.height = in.stripType > 0 ? 1 : std::min(std::max(c.H, 1), static_cast<int>(StripMaxHeight));
    return r;
}

StripLayout ComputeStrip(const StripInput& in)
{
    StripLayout out;
    const CorrectedInput c = Corrected(in);
    const int L = c.L;
    const int T = c.T;
    const int W = c.W;
    const int H = c.H;
    out.widthEditorReset = c.widthReset;
    out.heightEditorReset = c.heightReset;

    StripLeft = L - 1;
    StripTop = T - 1;
    StripWidth = std::max(W, 1);
    StripHeight = std::max(H, 1);

    // The line types step one row every s columns.
    const auto stepColumns = [] { return valmo::Round(static_cast<double>(StripWidth) / StripHeight); };
    // A 1070 by 50 strip moves one row every 21 columns (21.4 rounded). When the height far
    // exceeds the width this is 0, and the s <= 0 test below moves a row on every column.
    int s = stepColumns();
    const std::int64_t stride = static_cast<std::int64_t>(in.resolutionWidth) * 3;
    // Type 1 starts on the bottom row and climbs by subtracting the stride; the others start at
    // the top and descend.
    std::int64_t e = in.stripType == 1 ? stride * (static_cast<std::int64_t>(T) + StripHeight - 1) + L * 3LL
                                       : stride * T + L * 3LL;
    const std::size_t width = static_cast<std::size_t>(StripWidth);
    if (StripOffsets.size() != std::max<std::size_t>(StripOffsetsMinSize, width))
        StripOffsets.resize(std::max<std::size_t>(StripOffsetsMinSize, width), 0);
    for (std::size_t k = 0; k < width; ++k) {
        StripOffsets[k] = e + 3 * static_cast<std::int64_t>(k);
        --s;
        if (s <= 0) {
            s = stepColumns();
            e += in.stripType == 1 ? -stride : stride;
        }
    }

    // Must follow the loop, because stepColumns reads StripHeight on each call; a height of 1
    // there would keep the line on one row.
    if (in.stripType > 0)
        StripHeight = 1;
    if (StripHeight > StripMaxHeight)
        StripHeight = StripMaxHeight;

    out.left = StripLeft;
    out.top = StripTop;
    out.width = StripWidth;
    out.height = StripHeight;
    out.pxPerNmText = PxPerNmText(StripWidth, in.lowNm, in.highNm);
    out.stripImageWidth = StripWidth;
    out.stripImageHeight = in.stripType > 0 ? 4 : StripHeight;
    out.historyImageWidth = StripWidth;

    // Every array follows the strip; contents kept, new entries
    // value-initialised: zero.
    const std::size_t n = width + 1;
    StripRows.resize(static_cast<std::size_t>(StripHeight) + 1);
    for (auto& row : StripRows)
        row.resize(n);
    SpectrumColumns.resize(n);
    RelativeColumns.resize(n);
    ReferenceWave.resize(n);
    for (auto& line : HistoryLines)
        line.resize(n);
    // Only grows, unlike StripOffsets above, which also shrinks back towards its minimum size.
    if (CalCurve.size() < std::max<std::size_t>(StripOffsetsMinSize, width + 3))
        CalCurve.resize(std::max<std::size_t>(StripOffsetsMinSize, width + 3), 0.0);
    ReserveFrameBuffers(StripWidth);

    return out;
}
