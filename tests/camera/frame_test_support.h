/*
 * Supplies both ends of a frame handler test: a frame in memory that a test can paint by pixel or
 * by row, and a sink that counts the calls it receives instead of passing them on. A test points
 * the sink at its own images, has frames processed and then reads the counters.
 */
#pragma once
// Frames and an observing sink for the frame handler tests.
#include "camera/frame.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

// A packed BGR24 frame.
struct TestFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    TestFrame(int w, int h, std::uint8_t b = 0, std::uint8_t g = 0, std::uint8_t r = 0) : width(w), height(h)
    {
        bytes.resize(static_cast<std::size_t>(w) * h * 3);
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            bytes[i] = b;
            bytes[i + 1] = g;
            bytes[i + 2] = r;
        }
    }
    void Set(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r)
    {
        // Rows follow each other from the top without padding: in a frame 40 wide, pixel (12, 21)
        // starts at byte (21 * 40 + 12) * 3 = 2556. Both x and y must lie inside the frame.
        std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    void SetRow(int y, std::uint8_t b, std::uint8_t g, std::uint8_t r)
    {
        for (int x = 0; x < width; ++x)
            Set(x, y, b, g, r);
    }
    const std::uint8_t* data() const { return bytes.data(); }
};

// Records every call; allocates nothing while recording (the caption is
// copied into a fixed buffer).
class RecordingSink : public FrameSink {
public:
    void SetVideoCaption(std::string_view utf8) override
    {
        // A caption longer than 256 bytes is cut to the buffer. The length is kept separately
        // because no terminating zero is written.
        captionLength = std::min(utf8.size(), sizeof captionText);
        std::copy_n(utf8.data(), captionLength, captionText);
        ++captions;
    }
    void SetWidthMaximum(int maximum) override { widthMaximum = maximum; }
    QImage* LiveBitmap() override { return live; }
    void LiveBitmapUpdated() override { ++liveUpdates; }
    QImage* StripBitmap() override { return strip; }
    void StripBitmapUpdated() override { ++stripUpdates; }
    void PostMainRedraw() override { ++mainPosts; }
    void PostTotaliserRefresh() override { ++totaliserPosts; }

    std::string Caption() const { return std::string(captionText, captionLength); }

    // Both images belong to the test and must outlive the processing; null means that the sink has
    // none to offer.
    QImage* live = nullptr;
    QImage* strip = nullptr;
    char captionText[256] = {};
    std::size_t captionLength = 0;
    int captions = 0;
    int widthMaximum = -1;
    int liveUpdates = 0;
    int stripUpdates = 0;
    int mainPosts = 0;
    int totaliserPosts = 0;
};
