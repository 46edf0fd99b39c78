#include "windows/windowslogic.h"

#include "shared/pixels.h"

#include "shared/format.h"
#include "shared/konstatyapremenne.h"
#include "shared/rounding.h"

#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

// One pen pixel; anything outside the image is skipped.
class Pen {
public:
    Pen(QImage& image, QRgb colour)
        : image_(image), colour_(colour), fast_(Is32BitImage(image))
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

// The strip editors by name under the camera window, looked up once per
// camera window: a search by name costs a string and a walk over every child
// on each live refresh.
enum StripEditor { LeftEditor, TopEditor, WidthEditor, HeightEditor, EditorCount };

const QObject* FindEditor(StripEditor which)
{
    static const char* const names[EditorCount] = {"leftud", "topud", "widthud", "heightud"};
    static QPointer<QObject> window;
    static QPointer<QObject> editors[EditorCount];
    if (window != CameraWindowHandle) {
        window = CameraWindowHandle;
        for (auto& e : editors)
            e = nullptr;
    }
    if (!CameraWindowHandle)
        return nullptr;
    // A found editor is kept until it is destroyed; a missing one is looked
    // for again on each call, as it may be created later.
    if (!editors[which])
        editors[which] = CameraWindowHandle->findChild<QObject*>(QString::fromLatin1(names[which]));
    return editors[which];
}

int EditorPosition(StripEditor which, int fallback)
{
    const QObject* editor = FindEditor(which);
    if (!editor)
        return fallback;
    bool ok = false;
    int value = editor->property("position").toInt(&ok);
    if (ok)
        return value;
    value = editor->property("value").toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

StripEditors ReadStripEditors()
{
    StripEditors e;
    e.left = EditorPosition(LeftEditor, StripLeft + 1);
    e.top = EditorPosition(TopEditor, StripTop + 1);
    e.width = EditorPosition(WidthEditor, StripWidth);
    e.height = EditorPosition(HeightEditor, StripHeight);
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

namespace {

// The unit letter and divisor of a total: the first unit whose threshold the
// magnitude passes, else none (' ', 1).
SIUnit UnitOf(double v)
{
    const double magnitude = std::fabs(v);
    for (const SIUnit& unit : SIUnits)
        if (magnitude > unit.above)
            return unit;
    return SIUnit{0.0, ' ', 1.0};
}

}  // namespace

std::string FormatSI(double v)
{
    const SIUnit unit = UnitOf(v);
    return valmo::FormatStd(SIFormatString, {v / unit.divisor}) + unit.letter;
}

int TotaliserHeight(bool detectNoise)
{
    return detectNoise ? TotaliserHeightWithNoise : TotaliserHeightNoNoise;
}

namespace {

// `s` appended to the line; never past its buffer.
void Append(TotaliserLine& line, std::string_view s)
{
    const std::size_t n = std::min(s.size(), sizeof line.text - line.size);
    std::memcpy(line.text + line.size, s.data(), n);
    line.size += n;
}

// Fixed point as the "%.<decimals>f" of the number formatter: "-0.00" keeps
// its minus as printf prints it; "Nan", "+Inf", "-Inf".
void AppendFixed(TotaliserLine& line, double v, int decimals)
{
    if (std::isnan(v)) {
        Append(line, "Nan");
        return;
    }
    if (std::isinf(v)) {
        Append(line, v > 0 ? "+Inf" : "-Inf");
        return;
    }
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    Append(line, std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

void FormatSIInto(double v, TotaliserLine& line)
{
    line.size = 0;
    if (SIFormatString != "%.2f ") {
        Append(line, FormatSI(v));  // another pattern: the general formatter
        return;
    }
    const SIUnit unit = UnitOf(v);
    AppendFixed(line, v / unit.divisor, 2);
    Append(line, " ");
    Append(line, std::string_view(&unit.letter, 1));
}

void NoiseText(TotaliserLine& line, double v, const char* suffix)
{
    line.size = 0;
    AppendFixed(line, v, 1);
    Append(line, suffix);
}

}  // namespace

void ComputeTotaliserTexts(TotaliserPlainTexts& t)
{
    SIFormatString = "%.2f ";
    FormatSIInto(TotalRed, t.red);
    FormatSIInto(TotalGreen, t.green);
    FormatSIInto(TotalBlue, t.blue);
    FormatSIInto(TotalAll, t.all);
    t.noise = DetectNoise;
    if (t.noise) {
        NoiseText(t.noiseRed, NoiseRed, " R");
        NoiseText(t.noiseGreen, NoiseGreen, " G");
        NoiseText(t.noiseBlue, NoiseBlue, " B");
    }
}

const QString* LabelText::Update(std::string_view latin1, const QString& current)
{
    const QLatin1StringView text(latin1.data(), static_cast<qsizetype>(latin1.size()));
    if (current == text)
        return nullptr;
    // Room for any total or noise text, taken once.
    for (QString& buffer : buffers_)
        if (buffer.capacity() < 40)
            buffer.reserve(40);
    // A buffer nobody else holds; the label may keep more than its current
    // text for a while.
    int pick = next_;
    for (int i = 0; i < 3; ++i) {
        const int k = (next_ + i) % 3;
        if (buffers_[k].isDetached()) {
            pick = k;
            break;
        }
    }
    next_ = (pick + 1) % 3;
    QString& b = buffers_[pick];
    b.resize(text.size());
    QChar* out = b.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QLatin1Char(text[i]);
    return &b;
}

TotaliserTexts ComputeTotaliserTexts()
{
    TotaliserPlainTexts plain;
    ComputeTotaliserTexts(plain);
    const auto text = [](const TotaliserLine& line) {
        return QString::fromLatin1(line.text, static_cast<qsizetype>(line.size));
    };
    TotaliserTexts t;
    t.red = text(plain.red);
    t.green = text(plain.green);
    t.blue = text(plain.blue);
    t.all = text(plain.all);
    t.noise = plain.noise;
    if (t.noise) {
        t.noiseRed = text(plain.noiseRed);
        t.noiseGreen = text(plain.noiseGreen);
        t.noiseBlue = text(plain.noiseBlue);
    }
    return t;
}

QPoint TotaliserPositionBeside(const QRect& mainFrame)
{
    return QPoint(mainFrame.x() + mainFrame.width() + 10, mainFrame.y());
}
