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
    if (range == 0)
        return QStringLiteral("--- px/nm");
    return valmo::Format("%.2f px/nm", {static_cast<double>(width) / range});
}

StripLayout ComputeStrip(const StripInput& in)
{
    StripLayout out;
    int L = in.left;
    int T = in.top;
    int W = in.width;
    int H = in.height;

    // The strip must stay inside the live image while it is shown.
    if (in.liveShown) {
        if (static_cast<long long>(L) + W >= in.liveImageWidth) {
            W = 1;
            out.widthEditorReset = true;
        }
        if (static_cast<long long>(H) + T >= in.liveImageHeight) {
            H = 1;
            out.heightEditorReset = true;
        }
    }

    StripLeft = L - 1;
    StripTop = T - 1;
    StripWidth = std::max(W, 1);
    StripHeight = std::max(H, 1);

    // The line types step one row every s columns.
    const auto stepColumns = [] { return valmo::Round(static_cast<double>(StripWidth) / StripHeight); };
    int s = stepColumns();
    const std::int64_t stride = static_cast<std::int64_t>(in.resolutionWidth) * 3;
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
    if (CalCurve.size() < std::max<std::size_t>(StripOffsetsMinSize, width + 3))
        CalCurve.resize(std::max<std::size_t>(StripOffsetsMinSize, width + 3), 0.0);
    ReserveFrameBuffers(StripWidth);

    return out;
}
