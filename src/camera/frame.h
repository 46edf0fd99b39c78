#pragma once
// The frame handler's work on one camera frame: frame-rate estimate, caption,
// live-window copy, strip extraction into the spectrum (channel means, level
// cut, noise subtraction, mean, maximum, filtered and peak waves, totals) and
// the strip preview. Everything that touches a widget goes through FrameSink.
#include <QImage>

#include <cstdint>
#include <string_view>

// The menu items the handler reads.
struct FrameSwitches {
    bool freeze = false;            // main window: freezemn "Freeze!"
    bool horizontalFilter = false;  // main window: horfiltermn "Horizontal Filter"
    bool peakDetect = false;        // main window: peakdetectmn "Detect and show Peaks"
    bool previewStrip = false;      // main window: previewstripmn "&Preview Camera Strip"
    bool liveWindowShown = false;   // camera window: livevideowindmn "Preview &Live video"
};

// The switches as registered in Menus (an unregistered item is unchecked).
FrameSwitches CurrentFrameSwitches();

// The widgets the handler writes, implemented by the camera window. Every call
// happens on the GUI thread during ProcessFrame.
class FrameSink {
public:
    virtual ~FrameSink() = default;

    // The camera window's VideoInfoL caption, UTF-8, valid during the call only.
    virtual void SetVideoCaption(std::string_view utf8) = 0;
    // The maximum of the camera window's widthud: the frame width.
    virtual void SetWidthMaximum(int maximum) = 0;

    // The live window's MVidImg bitmap, or nullptr when there is none.
    // Asked for only while the live window is shown and a refresh is due.
    virtual QImage* LiveBitmap() = 0;
    // The frame has been copied into LiveBitmap(): repaint it and draw the
    // strip outline (DrawStripOverlay).
    virtual void LiveBitmapUpdated() = 0;

    // The main window's stripIMG bitmap, or nullptr. Asked for only while the
    // strip preview is on.
    virtual QImage* StripBitmap() = 0;
    // The strip preview has been written into StripBitmap(): repaint it.
    virtual void StripBitmapUpdated() = 0;

    // MSG_MAIN_VIEW (1032) wParam 1, lParam 1 to MainWindowHandle. The default
    // posts it.
    virtual void PostMainRedraw();
    // MSG_TOTALISER (1033) wParam 1, lParam 1 to TotaliserWindowHandle. The
    // default posts it.
    virtual void PostTotaliserRefresh();
};

// A sink without any window: everything is dropped (headless processing,
// and runs of the pipeline beside the program's own).
class HeadlessSink : public FrameSink {
public:
    void SetVideoCaption(std::string_view) override {}
    void SetWidthMaximum(int) override {}
    QImage* LiveBitmap() override { return nullptr; }
    void LiveBitmapUpdated() override {}
    QImage* StripBitmap() override { return nullptr; }
    void StripBitmapUpdated() override {}
    void PostMainRedraw() override {}
    void PostTotaliserRefresh() override {}
};

// Processes one packed BGR24 frame of width x height pixels (rows top to
// bottom, no padding). Reads and writes the shared spectrum state. Never reads
// outside the frame: strip pixels outside it count as black, the noise row is
// measured only for frames of at least 3 rows. With StraightenLines set, a
// "Strip" strip's rows are summed shifted back along LineShape (each row by
// its own fraction of a column), so that tilted or curved lines stay as
// narrow as in one row; otherwise they are summed as they are. Allocates
// nothing once the strip has been computed.
void ProcessFrame(const std::uint8_t* frame, int width, int height, const FrameSwitches& switches,
                  FrameSink& sink);

// What one column adds to the peak wave. Below PeakLeanStart it is the
// column's Max. From there on the smoother Filtered wave is blended in on
// top of Max, its weight rising linearly to PeakLeanShare at saturation
// (255): the wave keeps rising towards the top of a bright line, so the line
// never loses its label to a dip, and across a saturated plateau, where Max
// is flat, the Filtered wave gives it its shape.
constexpr double PeakLeanStart = 180.0;
constexpr double PeakLeanShare = 1.0 / 32.0;
double PeakWaveInput(double max, double filtered);

// Sizes the handler's working buffers for a strip `stripWidth` columns wide,
// so no frame has to allocate; ComputeStrip calls it.
void ReserveFrameBuffers(int stripWidth);
