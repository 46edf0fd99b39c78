#include "windows/windowslogic.h"

#include "shared/format.h"
#include "shared/konstatyapremenne.h"
#include "shared/rounding.h"

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VALMO_HAVE_X86_COPY 1
#endif

std::int32_t LiveMouseX = 0;
std::int32_t LiveMouseY = 0;

std::string SIFormatString = "%.2f ";

const SIUnit SIUnits[8] = {
    {1e24, 'Y', 1e24},
    {1e21, 'Z', 1e21},
    {1e18, 'E', 1e18},
    {999999999999999.0, 'P', 1e15},
    {999999999999.0, 'T', 1e12},
    {1000000000.0, 'G', 1e9},
    {999999.0, 'M', 1e6},
    {999.0, 'K', 1000.0},
};

namespace {

bool Is32Bit(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

// One pen pixel; anything outside the image is skipped.
class Pen {
public:
    Pen(QImage& image, QRgb colour)
        : image_(image), colour_(colour), fast_(Is32Bit(image))
    {
    }

    void plot(int x, int y)
    {
        if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
            return;
        if (fast_)
            reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = colour_;
        else
            image_.setPixel(x, y, colour_);
    }

    // A line from (x0, y0) towards (x1, y1); the end point itself is not
    // drawn, so lines can be chained without painting a corner twice.
    void line(int x0, int y0, int x1, int y1)
    {
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        while (x0 != x1 || y0 != y1) {
            plot(x0, y0);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }

    // Outline of the rectangle whose right and bottom coordinates lie just
    // outside it.
    void frame(int left, int top, int right, int bottom)
    {
        if (right < left)
            std::swap(left, right);
        if (bottom < top)
            std::swap(top, bottom);
        if (right == left || bottom == top)
            return;
        for (int x = left; x < right; ++x) {
            plot(x, top);
            plot(x, bottom - 1);
        }
        for (int y = top; y < bottom; ++y) {
            plot(left, y);
            plot(right - 1, y);
        }
    }

private:
    QImage& image_;
    QRgb colour_;
    bool fast_;
};

int EditorPosition(const char* name, int fallback)
{
    if (!CameraWindowHandle)
        return fallback;
    const QObject* editor = CameraWindowHandle->findChild<QObject*>(QString::fromLatin1(name));
    if (!editor)
        return fallback;
    bool ok = false;
    int value = editor->property("position").toInt(&ok);
    if (ok)
        return value;
    value = editor->property("value").toInt(&ok);
    return ok ? value : fallback;
}

// Frame row of `count` BGR24 pixels into 32-bit slots, byte 3 kept.
void CopyRowScalar(const std::uint8_t* src, std::uint32_t* dst, int count)
{
    for (int i = 0; i < count; ++i, src += 3) {
        const std::uint32_t bgr = std::uint32_t(src[0]) | (std::uint32_t(src[1]) << 8) |
                                  (std::uint32_t(src[2]) << 16);
        dst[i] = (dst[i] & 0xFF000000u) | bgr;
    }
}

#ifdef VALMO_HAVE_X86_COPY
// 16 pixels per round: four shuffles of 12 frame bytes into 4 slots each,
// merged with the kept fourth bytes. Reads stay inside the 48 frame bytes.
__attribute__((target("ssse3"))) void CopyRowSsse3(const std::uint8_t* src, std::uint32_t* dst,
                                                   int count)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i spreadHigh =
        _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 16 <= count; i += 16, src += 48) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 24));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        const __m128i d0 = _mm_loadu_si128(d);
        const __m128i d1 = _mm_loadu_si128(d + 1);
        const __m128i d2 = _mm_loadu_si128(d + 2);
        const __m128i d3 = _mm_loadu_si128(d + 3);
        _mm_storeu_si128(d, _mm_or_si128(_mm_shuffle_epi8(a, spread), _mm_and_si128(d0, keep)));
        _mm_storeu_si128(d + 1,
                         _mm_or_si128(_mm_shuffle_epi8(b, spread), _mm_and_si128(d1, keep)));
        _mm_storeu_si128(d + 2,
                         _mm_or_si128(_mm_shuffle_epi8(c, spread), _mm_and_si128(d2, keep)));
        _mm_storeu_si128(d + 3,
                         _mm_or_si128(_mm_shuffle_epi8(e, spreadHigh), _mm_and_si128(d3, keep)));
    }
    CopyRowScalar(src, dst + i, count - i);
}

using CopyRowFn = void (*)(const std::uint8_t*, std::uint32_t*, int);

CopyRowFn ChooseCopyRow()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") ? CopyRowSsse3 : CopyRowScalar;
}
#endif

void CopyRow(const std::uint8_t* src, std::uint32_t* dst, int count)
{
#ifdef VALMO_HAVE_X86_COPY
    static const CopyRowFn copyRow = ChooseCopyRow();
    copyRow(src, dst, count);
#else
    CopyRowScalar(src, dst, count);
#endif
}

}  // namespace

StripEditors ReadStripEditors()
{
    StripEditors e;
    e.left = EditorPosition("leftud", StripLeft + 1);
    e.top = EditorPosition("topud", StripTop + 1);
    e.width = EditorPosition("widthud", StripWidth);
    e.height = EditorPosition("heightud", StripHeight);
    return e;
}

void DrawStripOverlay(QImage& image, int stripType, const StripEditors& editors)
{
    if (image.isNull())
        return;
    // Up-down positions are 16-bit; anything beyond is limited to that range,
    // which also bounds the drawing loops.
    const int L = valmo::ClampToInt16(editors.left);
    const int T = valmo::ClampToInt16(editors.top);
    const int W = valmo::ClampToInt16(editors.width);
    const int H = valmo::ClampToInt16(editors.height);
    Pen pen(image, StripOverlayColour);
    switch (stripType) {
    case 0:
        pen.frame(L - 1, T - 1, L + W + 1, T + H + 1);
        break;
    case 1:
        pen.line(L, T + H - 1, L + W, T - 1);
        pen.line(L, T + H + 1, L + W, T + 1);
        break;
    case 2:
        pen.line(L, T - 1, L + W, T + H - 1);
        pen.line(L, T + 1, L + W, T + H + 1);
        break;
    default:
        break;
    }
}

void DrawStripOverlay(QImage& image)
{
    if (!IsChecked(Menus.livevideowindmn) || StripType < 0)
        return;
    DrawStripOverlay(image, StripType, ReadStripEditors());
}

bool CopyFrameToImage(const std::uint8_t* frame, int width, int height, QImage& image)
{
    if (!frame || width <= 0 || height <= 0 || !Is32Bit(image))
        return false;
    const std::int64_t pixels = std::int64_t(width) * height;
    const int imageWidth = image.width();
    const int imageHeight = image.height();
    if (std::int64_t(imageWidth) * imageHeight != pixels)
        return false;
    // Frame pixels fill the image row by row; the frame has no row gaps, the
    // image may have.
    const std::uint8_t* src = frame;
    for (int y = 0; y < imageHeight; ++y) {
        CopyRow(src, reinterpret_cast<std::uint32_t*>(image.scanLine(y)), imageWidth);
        src += std::size_t(imageWidth) * 3;
    }
    return true;
}

QRgb PixelAt(const QImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return qRgb(0, 0, 0);
    return image.pixel(x, y);
}

QString PixelReadoutText(int x, int y, QRgb colour)
{
    return valmo::Format("X:%4d Y:%4d    R:%3d  G:%3d  B:%3d",
                         {x, y, qRed(colour), qGreen(colour), qBlue(colour)});
}

QSize LiveWindowSize(int width, int height)
{
    return QSize(2 * LiveImageLeft + width, height + LiveImageTop + LiveImageLeft);
}

std::string FormatSI(double v)
{
    const double magnitude = std::fabs(v);
    char letter = ' ';
    double divisor = 1.0;
    for (const SIUnit& unit : SIUnits) {
        if (magnitude > unit.above) {
            letter = unit.letter;
            divisor = unit.divisor;
            break;
        }
    }
    return valmo::FormatStd(SIFormatString, {v / divisor}) + letter;
}

int TotaliserHeight(bool detectNoise)
{
    return detectNoise ? TotaliserHeightWithNoise : TotaliserHeightNoNoise;
}

TotaliserTexts ComputeTotaliserTexts()
{
    SIFormatString = "%.2f ";
    TotaliserTexts t;
    t.red = QString::fromStdString(FormatSI(TotalRed));
    t.green = QString::fromStdString(FormatSI(TotalGreen));
    t.blue = QString::fromStdString(FormatSI(TotalBlue));
    t.all = QString::fromStdString(FormatSI(TotalAll));
    t.noise = DetectNoise;
    if (t.noise) {
        t.noiseRed = valmo::Format("%.1f R", {NoiseRed});
        t.noiseGreen = valmo::Format("%.1f G", {NoiseGreen});
        t.noiseBlue = valmo::Format("%.1f B", {NoiseBlue});
    }
    return t;
}

QPoint TotaliserPositionBeside(const QRect& mainFrame)
{
    return QPoint(mainFrame.x() + mainFrame.width() + 10, mainFrame.y());
}
