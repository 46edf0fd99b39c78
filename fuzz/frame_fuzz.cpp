// The frame handler with hostile strip and frame sizes: any strip the
// editors can hold (16-bit positions), any strip type and resolution width,
// on a frame of another size. The frame is a buffer of exactly width x
// height x 3 bytes, so a read beyond it is an AddressSanitizer report.
#include "camera/frame.h"
#include "camera/strip.h"
#include "fuzz_support.h"
#include "shared/konstatyapremenne.h"

#include <QImage>

#include <vector>

namespace {

class Sink : public FrameSink {
public:
    void SetVideoCaption(std::string_view) override {}
    void SetWidthMaximum(int) override {}
    QImage* LiveBitmap() override { return live; }
    void LiveBitmapUpdated() override {}
    QImage* StripBitmap() override { return strip; }
    void StripBitmapUpdated() override {}
    void PostMainRedraw() override {}
    void PostTotaliserRefresh() override {}
    QImage* live = nullptr;
    QImage* strip = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    fuzz::Input in(data, size);
    StripInput strip;
    strip.left = in.I16();
    strip.top = in.I16();
    strip.width = in.I16() % 3100;
    strip.height = in.I16() % 600;
    strip.stripType = in.Byte() % 4;
    strip.resolutionWidth = in.I16();
    strip.lowNm = in.I16();
    strip.highNm = in.I16();
    strip.liveShown = in.Bool();
    strip.liveImageWidth = in.Byte();
    strip.liveImageHeight = in.Byte();
    const int frameWidth = in.Byte() % 80;
    const int frameHeight = in.Byte() % 60;
    FrameSwitches switches;
    switches.horizontalFilter = in.Bool();
    switches.peakDetect = in.Bool();
    switches.previewStrip = in.Bool();
    switches.liveWindowShown = in.Bool();
    StripType = strip.stripType;
    DetectNoise = in.Bool();
    FlipStrip = in.Bool();
    LevelCut = in.I16();
    const int frames = 1 + in.Byte() % 3;

    const StripLayout layout = ComputeStrip(strip);
    QImage stripImage(std::clamp(layout.stripImageWidth, 1, 3200), std::clamp(layout.stripImageHeight, 1, 64),
                      QImage::Format_RGB32);
    QImage liveImage(std::max(frameWidth, 1), std::max(frameHeight, 1), QImage::Format_RGB888);
    Sink sink;
    sink.strip = &stripImage;
    sink.live = &liveImage;

    std::vector<std::uint8_t> pixels(std::size_t(frameWidth) * std::size_t(frameHeight) * 3);
    const std::string rest = in.Rest();
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = rest.empty() ? std::uint8_t(i * 37) : std::uint8_t(rest[i % rest.size()]);
    for (int f = 0; f < frames; ++f)
        ProcessFrame(pixels.empty() ? nullptr : pixels.data(), frameWidth, frameHeight, switches, sink);
    return 0;
}
