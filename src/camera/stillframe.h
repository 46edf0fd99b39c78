#pragma once
// A still picture as a camera frame: image files read into the camera's
// layout and run through the frame pipeline, for File > "Open image..." and
// headless processing.
#include "camera/frame.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace valmo {

// A frame in the camera's layout: packed BGR24, rows top to bottom.
struct Bgr24Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

// Reads an image file into a frame. False with `error` set when the file
// cannot be read or is no image.
bool LoadFrameImage(const QString& fileName, Bgr24Frame& frame, QString& error);

// Frames after which both time filters have settled within 0.1 % on a
// steady frame (0.9^N < 0.001 for the peak wave).
int SettledFrameCount();

// Runs the frame pipeline `frames` times on one frame with the shared
// switches and strip as they are (no freeze, no preview, no live window).
void ProcessStillFrame(const Bgr24Frame& frame, FrameSwitches switches, int frames);

}  // namespace valmo
