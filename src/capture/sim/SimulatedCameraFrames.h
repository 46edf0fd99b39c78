#pragma once
// The simulated camera's wire formats: it draws every frame as packed BGR24
// and converts it to what a USB webcam sends, YUYV 4:2:2 or Motion-JPEG.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace valmo::simcam {

// Formats drawn as BGR24 and then converted (YUYV, MJPEG, JPEG).
bool IsConvertedFormat(std::uint32_t code);
// Formats whose frames vary in length (MJPEG, JPEG).
bool IsCompressedFormat(std::uint32_t code);

// Packs a BGR24 picture into YUYV 4:2:2 with the BT.601 full-range matrix
// (the one JPEG uses); each pair of pixels shares the mean of their U and V.
// `width` is even.
void BgrToYuyv(const std::uint8_t* bgr, int width, int height, std::uint8_t* yuyv, std::uint32_t bytesPerLine);

// A baseline JPEG of a BGR24 picture with 4:2:2 chroma, as UVC cameras send
// it. Replaces `out`'s contents; false when the encoder failed.
bool EncodeJpeg(const std::uint8_t* bgr, int width, int height, int quality, std::vector<std::uint8_t>& out);

}  // namespace valmo::simcam
