#pragma once
// The live spectrum of every camera frame, also while the display is frozen.
// Live, it is the spectrum the frame handler has just made. Frozen, the frame
// handler leaves the spectrum alone, so the feed runs it on the frame into a
// spectrum of its own (which carries the filters on from where they were) and
// puts back everything the display and the other windows read.
#include "shared/konstatyapremenne.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace valmo {

class LiveSpectrumFeed {
public:
    // `columns` entries of `live` hold the spectrum; valid during the call.
    using Listener = std::function<void(const xdata& live, int columns)>;

    // Registers itself as a frame tap until destroyed.
    explicit LiveSpectrumFeed(Listener listener);
    ~LiveSpectrumFeed();
    LiveSpectrumFeed(const LiveSpectrumFeed&) = delete;
    LiveSpectrumFeed& operator=(const LiveSpectrumFeed&) = delete;

    // One frame after the frame handler has run on it; `frozen`: it left
    // the spectrum alone.
    void Frame(const std::uint8_t* frame, int width, int height, bool frozen);

private:
    Listener listener_;
    int tap_ = 0;
    xdata own_;
    std::vector<std::vector<TPixel>> ownRows_;
};

}  // namespace valmo
