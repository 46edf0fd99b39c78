#pragma once
// Observers of the camera frames: called on the GUI thread for every frame
// after the frame handler has run, whether the display is frozen or not.
#include <cstdint>
#include <functional>

namespace valmo {

// A packed BGR24 frame of width x height pixels, valid during the call only.
using FrameTap = std::function<void(const std::uint8_t* frame, int width, int height)>;

// Registers a tap; the id removes it again.
int AddFrameTap(FrameTap tap);
void RemoveFrameTap(int id);
// Calls every tap with the frame.
void CallFrameTaps(const std::uint8_t* frame, int width, int height);

}  // namespace valmo
