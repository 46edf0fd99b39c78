/*
 * Hands a listener the spectrum of each camera frame through a frame tap. While the display runs,
 * Frame passes on the global SpectrumColumns and keeps a copy. While it is frozen, Frame swaps its
 * private arrays into the globals, runs ProcessFrame on them and swaps back. The globals are
 * borrowed only for that call, so the display finds its frozen spectrum again afterwards.
 */
#include "livefeed.h"

#include "camera/frame.h"
#include "shared/frametaps.h"

#include <utility>

namespace valmo {

namespace {

// The per-frame results the frame handler writes besides the spectrum.
struct FrameResults {
    double fps = MeasuredFps;
    std::uint32_t lastTick = LastFrameTick;
    std::uint32_t nextLive = NextLiveTick;
    std::int32_t pixels = PixelCount;
    std::int32_t blue = TotalBlue, green = TotalGreen, red = TotalRed, all = TotalAll;
    double noiseBlue = NoiseBlue, noiseGreen = NoiseGreen, noiseRed = NoiseRed;
    TPixel noisePixel = NoisePixel;

    void Restore() const
    {
        MeasuredFps = fps;
        LastFrameTick = lastTick;
        NextLiveTick = nextLive;
        PixelCount = pixels;
        TotalBlue = blue;
        TotalGreen = green;
        TotalRed = red;
        TotalAll = all;
        NoiseBlue = noiseBlue;
        NoiseGreen = noiseGreen;
        NoiseRed = noiseRed;
        NoisePixel = noisePixel;
    }
};

// The row count and each row length must match, as the rows are exchanged whole by swap.
bool SameShape(const std::vector<std::vector<TPixel>>& a, const std::vector<std::vector<TPixel>>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t j = 0; j < a.size(); ++j)
        if (a[j].size() != b[j].size())
            return false;
    return true;
}

}  // namespace

LiveSpectrumFeed::LiveSpectrumFeed(Listener listener) : listener_(std::move(listener))
{
    tap_ = AddFrameTap([this](const std::uint8_t* frame, int width, int height) {
        Frame(frame, width, height, IsChecked(Menus.freezemn));
    });
}

LiveSpectrumFeed::~LiveSpectrumFeed()
{
    RemoveFrameTap(tap_);
}

void LiveSpectrumFeed::Frame(const std::uint8_t* frame, int width, int height, bool frozen)
{
    const int columns = std::max(0, std::min(StripWidth, static_cast<int>(SpectrumColumns.size())));
    if (!frozen) {
        own_ = SpectrumColumns;  // the filters go on from here once frozen
        if (listener_)
            listener_(SpectrumColumns, columns);
        return;
    }
    // Covers a feed created while frozen, whose own_ is still empty, and a changed column count;
    // the filters then start from the displayed spectrum.
    if (own_.size() != SpectrumColumns.size())
        own_ = SpectrumColumns;
    if (!SameShape(ownRows_, StripRows))
        ownRows_ = StripRows;

    // Must be taken before ProcessFrame runs, as it holds the values that Restore puts back.
    const FrameResults kept;
    FrameSwitches switches = CurrentFrameSwitches();
    switches.freeze = false;
    switches.peakDetect = false;
    switches.previewStrip = false;
    switches.liveWindowShown = false;
    HeadlessSink sink;
    SpectrumColumns.swap(own_);
    StripRows.swap(ownRows_);
    ProcessFrame(frame, width, height, switches, sink);
    // After this own_ holds the new spectrum and the global the frozen one, so the listener below
    // must be given own_.
    SpectrumColumns.swap(own_);
    StripRows.swap(ownRows_);
    kept.Restore();
    if (listener_)
        listener_(own_, columns);
}

}  // namespace valmo
