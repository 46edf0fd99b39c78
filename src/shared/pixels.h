#pragma once
// Pixel copies from the camera's packed BGR24 frames into 32-bit images: the
// strip preview, the live window and the frame handler share them.
#include <QImage>

#include <cstdint>

// Whether the image has one 32-bit slot per pixel (RGB32, ARGB32 or
// ARGB32 premultiplied).
bool Is32BitImage(const QImage& image);

// Copies `count` packed BGR24 pixels into consecutive 32-bit slots: bytes 0-2
// from the pixel, byte 3 of each slot kept.
void CopyPixelsToSlots(const std::uint8_t* src, std::uint32_t* dst, int count);

// Copies a packed BGR24 frame (width x height pixels, rows without gaps) into
// a 32-bit image: frame pixels in frame order into consecutive pixel slots,
// bytes 0-2 from the frame, byte 3 untouched. Copies only when the image
// holds exactly width x height pixels and has a 32-bit format; returns
// whether it copied.
bool CopyFrameToImage(const std::uint8_t* frame, int width, int height, QImage& image);

