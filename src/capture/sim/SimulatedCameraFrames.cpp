/*
 * Converts packed BGR24 pictures into YUYV or JPEG data and tells which pixel format codes need
 * it. YUYV is plain integer arithmetic into the caller's memory. JPEG goes through libjpeg with
 * callbacks: a destination that writes straight into the caller's vector, and an error handler
 * that jumps back into EncodeJpeg instead of ending the process. No state is kept between calls.
 */
#include "capture/sim/SimulatedCameraFrames.h"

#include <linux/videodev2.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace valmo::simcam {

bool IsConvertedFormat(std::uint32_t code)
{
    return code == V4L2_PIX_FMT_YUYV || IsCompressedFormat(code);
}

bool IsCompressedFormat(std::uint32_t code)
{
    return code == V4L2_PIX_FMT_MJPEG || code == V4L2_PIX_FMT_JPEG;
}

namespace {

// Fixed point with 16 fraction bits.
constexpr int One = 1 << 16;
constexpr int Fix(double v)
{
    return static_cast<int>(v * One + (v < 0 ? -0.5 : 0.5));
}

std::uint8_t Clamp8(int v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void BgrToYuyv(const std::uint8_t* bgr, int width, int height, std::uint8_t* yuyv, std::uint32_t bytesPerLine)
{
    // The Y weights add up to exactly 65536 (19595 + 38470 + 7471) and each chroma row to 0, so
    // white gives Y 255 and any grey gives U = V = 128.
    constexpr int YR = Fix(0.299), YG = Fix(0.587), YB = Fix(0.114);
    constexpr int UR = Fix(-0.168736), UG = Fix(-0.331264), UB = Fix(0.5);
    constexpr int VR = Fix(0.5), VG = Fix(-0.418688), VB = Fix(-0.081312);
    constexpr int Half = One / 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = bgr + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        std::uint8_t* q = yuyv + static_cast<std::size_t>(y) * bytesPerLine;
        for (int x = 0; x + 1 < width; x += 2, p += 6, q += 4) {
            const int b0 = p[0], g0 = p[1], r0 = p[2];
            const int b1 = p[3], g1 = p[4], r1 = p[5];
            const int r = r0 + r1, g = g0 + g1, b = b0 + b1;  // twice the mean
            q[0] = Clamp8((YR * r0 + YG * g0 + YB * b0 + Half) >> 16);
            // The inputs are sums of two pixels, hence a shift of 17 instead of 16. Pure blue
            // reaches 128 + 128 = 256 and needs the clamp.
            q[1] = Clamp8(128 + ((UR * r + UG * g + UB * b + One) >> 17));
            q[2] = Clamp8((YR * r1 + YG * g1 + YB * b1 + Half) >> 16);
            q[3] = Clamp8(128 + ((VR * r + VG * g + VB * b + One) >> 17));
        }
    }
}

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilent(j_common_ptr, int) {}

// A destination that grows a vector.
struct VectorDestination {
    // Must stay the first member: the callbacks cast libjpeg's pointer to it back to the whole
    // struct.
    jpeg_destination_mgr manager;
    std::vector<std::uint8_t>* out;
};

constexpr std::size_t Chunk = 64 * 1024;

void InitDestination(j_compress_ptr info)
{
    auto* d = reinterpret_cast<VectorDestination*>(info->dest);
    d->out->resize(Chunk);
    d->manager.next_output_byte = d->out->data();
    d->manager.free_in_buffer = d->out->size();
}

// libjpeg calls this when the whole buffer is full, so the vector's size is the count written.
// Growing may move the data, so the pointer is set anew.
boolean EmptyOutput(j_compress_ptr info)
{
    auto* d = reinterpret_cast<VectorDestination*>(info->dest);
    const std::size_t used = d->out->size();
    d->out->resize(used + Chunk);
    d->manager.next_output_byte = d->out->data() + used;
    d->manager.free_in_buffer = Chunk;
    return TRUE;
}

// Cuts the unused tail: 100000 bytes of JPEG grow the vector to 131072 and leave 31072 to drop.
void TermDestination(j_compress_ptr info)
{
    auto* d = reinterpret_cast<VectorDestination*>(info->dest);
    d->out->resize(d->out->size() - d->manager.free_in_buffer);
}

}  // namespace

bool EncodeJpeg(const std::uint8_t* bgr, int width, int height, int quality, std::vector<std::uint8_t>& out)
{
    jpeg_compress_struct info{};
    JpegError error{};
    VectorDestination destination{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &JpegErrorExit;
    error.manager.emit_message = &JpegSilent;
    // Set before the encoder is created, so that an error in creation lands here too; destroying
    // the zeroed struct is then harmless.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        out.clear();
        return false;
    }
    jpeg_create_compress(&info);
    destination.manager.init_destination = &InitDestination;
    destination.manager.empty_output_buffer = &EmptyOutput;
    destination.manager.term_destination = &TermDestination;
    destination.out = &out;
    info.dest = &destination.manager;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Must follow jpeg_set_defaults, which chooses 2 x 2 sampling.
    info.comp_info[0].h_samp_factor = 2;  // 4:2:2
    info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr + static_cast<std::size_t>(info.next_scanline)
                                                      * static_cast<std::size_t>(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace valmo::simcam
