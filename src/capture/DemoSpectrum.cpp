/*
 * Renders a synthetic picture of a lamp spectrum: a horizontal band whose columns stand for
 * wavelengths, written as BGR24, RGB24 or grey. Lamp emission times the three channel responses is
 * averaged over each column's width and scaled so that the strongest product reaches a fixed
 * level; the band's vertical profile then weights these column signals row by row. The geometry is
 * defined in a reference picture and mapped to the requested size, so a line keeps its relative
 * place at other sizes. The line list and the level scale are computed on first use and kept.
 */
#include "capture/DemoSpectrum.h"

#include "shared/rounding.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>

namespace valmo {

namespace {

// Not normalised to area: the value is exactly 1 at the centre, so an amplitude multiplied by it
// is the peak height. One sigma away it is exp(-0.5), about 0.61.
double Gauss(double x, double centre, double sigma)
{
    const double d = (x - centre) / sigma;
    return std::exp(-0.5 * d * d);
}

// Logistic edge: 0 well below `at`, 1 well above.
double RisingEdge(double x, double at, double width)
{
    return 1.0 / (1.0 + std::exp((at - x) / width));
}

// The channel level the brightest line reaches at exposure and gain 1.
constexpr double PeakLevel = 200.0;
// The level of an unlit pixel.
constexpr double BlackLevel = 4.0;
// Rows of the band (at 720 rows) that are fully lit on each side of the centre.
constexpr double BandHalfRows = 4.5;
// Sigma of the fall-off beyond the fully lit rows: two rows further out the weight is about 0.61,
// four rows out about 0.14.
constexpr double BandEdgeRows = 2.0;
// Samples across one pixel's width of the spectrum.
constexpr int SubSamples = 8;

// Scale from emission x response to channel levels.
double LevelScale()
{
    // A static local is initialised once even with several threads, so the scan is paid for by the
    // first picture. Its 0.05 nm step is far below the narrowest sigma of 0.75 nm, so no peak is
    // stepped over.
    static const double scale = [] {
        double peak = 0.0;
        for (double nm = 380.0; nm <= 760.0; nm += 0.05) {
            const auto response = DemoCameraResponse(nm);
            const double e = DemoLampEmission(nm);
            for (double r : response)
                peak = std::max(peak, e * r);
        }
        // One factor for all three channels keeps their ratios, and so the colours. The continuum
        // keeps the peak above zero.
        return PeakLevel / peak;
    }();
    return scale;
}

double BandWeight(int y, int height)
{
    // Works from pixel centres, hence the half-row shifts. With a reference of 720 rows, row 0 of
    // a 360-row picture maps to 0.5 * 2 - 0.5 = 0.5, midway between reference rows 0 and 1.
    const double row = (y + 0.5) * DemoReferenceHeight / height - 0.5;
    const double distance = std::abs(row - DemoBandCentreRow) - BandHalfRows;
    if (distance <= 0.0)
        return 1.0;
    return Gauss(distance, 0.0, BandEdgeRows);
}

std::uint8_t Level(double v)
{
    // Limits before narrowing: a bright 260 becomes 255, where a bare cast would wrap it to 4.
    return static_cast<std::uint8_t>(std::clamp(Round(v), 0, 255));
}

}  // namespace

const std::vector<DemoLine>& DemoLampLines()
{
    // Wavelength, amplitude and sigma of each line. LevelScale divides by the strongest product,
    // so amplitudes matter only relative to each other and to the continuum.
    static const std::vector<DemoLine> lines{
        {404.66, 0.40, 0.75},  // mercury
        {435.83, 0.95, 0.75},  // mercury
        {487.0, 0.30, 3.0},   // terbium phosphor
        {544.0, 0.40, 2.5},   // terbium phosphor, under the mercury green
        {546.07, 1.00, 0.75},  // mercury
        {576.96, 0.22, 0.75},  // mercury
        {579.07, 0.25, 0.75},  // mercury
        {611.0, 0.85, 2.0},   // europium phosphor
    };
    return lines;
}

double DemoLampEmission(double nm)
{
    double e = 0.02 * Gauss(nm, 560.0, 120.0);  // faint continuum
    // Overlapping lines add up: at 546.07 nm the mercury line gives 1.00, the terbium line about
    // 0.28 and the continuum 0.02, together 1.30.
    for (const auto& line : DemoLampLines())
        e += line.amplitude * Gauss(nm, line.nm, line.sigmaNm);
    return e;
}

// The result is in blue, green, red order, which RenderDemoPicture relies on when it indexes a
// column.
std::array<double, 3> DemoCameraResponse(double nm)
{
    // Ultraviolet and infrared cut of lens and filter.
    const double pass = RisingEdge(nm, 395.0, 8.0) * (1.0 - RisingEdge(nm, 665.0, 10.0));
    const double blue = Gauss(nm, 455.0, 30.0);
    const double green = Gauss(nm, 535.0, 40.0);
    // Red filters also pass a little deep violet.
    const double red = Gauss(nm, 605.0, 32.0) + 0.12 * Gauss(nm, 415.0, 18.0);
    return {blue * pass, green * pass, red * pass};
}

double DemoNmAtColumn(double x, int width)
{
    const double scale = DemoReferenceWidth / std::max(width, 1);
    const double reference = (x + 0.5) * scale - 0.5;
    return DemoLowNm + (reference - DemoFirstColumn) * (DemoHighNm - DemoLowNm) / DemoColumns;
}

// Inverse of DemoNmAtColumn; a change to one mapping must be made in the other. Wavelengths
// outside the picture give columns outside it.
double DemoColumnOfNm(double nm, int width)
{
    const double reference = DemoFirstColumn + (nm - DemoLowNm) * DemoColumns / (DemoHighNm - DemoLowNm);
    const double scale = DemoReferenceWidth / std::max(width, 1);
    return (reference + 0.5) / scale - 0.5;
}

std::vector<std::uint8_t> RenderDemoPicture(const DemoPictureSettings& settings)
{
    const int width = std::max(settings.width, 0);
    const int height = std::max(settings.height, 0);
    const std::uint32_t format = settings.pixelFormat;
    int pixelBytes = 0;
    if (format == V4L2_PIX_FMT_BGR24 || format == V4L2_PIX_FMT_RGB24)
        pixelBytes = 3;
    else if (format == V4L2_PIX_FMT_GREY)
        pixelBytes = 1;
    // A given stride may include padding; 640 BGR24 pixels without one take 1920 bytes.
    const std::size_t rowBytes = settings.bytesPerLine != 0
        ? settings.bytesPerLine
        : static_cast<std::size_t>(width) * static_cast<std::size_t>(std::max(pixelBytes, 1));
    std::vector<std::uint8_t> picture(rowBytes * static_cast<std::size_t>(height), 0);
    if (pixelBytes == 0 || width == 0 || height == 0)
        return picture;
    const std::size_t usedBytes = std::min(rowBytes, static_cast<std::size_t>(width) * pixelBytes);

    // Blue, green and red signal of each column, averaged over the pixel's width.
    const double pixelSpan = DemoReferenceWidth / width;
    const double nmPerReferencePixel = (DemoHighNm - DemoLowNm) / DemoColumns;
    const double scale = LevelScale() * settings.exposure * settings.gain;
    std::vector<std::array<double, 3>> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        // Mirrors the wavelengths, not the finished pixels: at width 640, column 0 shows what
        // column 639 would.
        const int source = settings.hflip ? width - 1 - x : x;
        const double centreNm = DemoNmAtColumn(source, width);
        std::array<double, 3> sum{};
        for (int s = 0; s < SubSamples; ++s) {
            // Samples sit symmetrically about the pixel centre, from -0.4375 to +0.4375 of its
            // width. Sampling the centre alone could miss a narrow line in a small picture.
            const double offset = ((s + 0.5) / SubSamples - 0.5) * pixelSpan * nmPerReferencePixel;
            const double nm = centreNm + offset;
            const double e = DemoLampEmission(nm);
            const auto response = DemoCameraResponse(nm);
            for (int c = 0; c < 3; ++c)
                sum[static_cast<std::size_t>(c)] += e * response[static_cast<std::size_t>(c)];
        }
        for (auto& v : sum)
            v *= scale / SubSamples;
        columns[static_cast<std::size_t>(x)] = sum;
    }

    double brightest = 0.0;
    for (const auto& column : columns)
        for (double v : column)
            brightest = std::max(brightest, v);

    // Brightness is an offset outside the band weight, so it shifts unlit pixels too.
    const double black = BlackLevel + settings.brightness;
    std::vector<std::uint8_t> row(usedBytes, 0);
    std::vector<std::uint8_t> darkRow;
    for (int y = 0; y < height; ++y) {
        double weight = BandWeight(y, height);
        // Rows where the band adds less than a quarter level are plain dark.
        const bool dark = weight * brightest < 0.25;
        if (dark && !darkRow.empty()) {
            std::copy(darkRow.begin(), darkRow.end(), picture.begin() + static_cast<std::ptrdiff_t>(rowBytes * y));
            continue;
        }
        // Makes every dark row identical, so the first one drawn can be copied for the rest.
        if (dark)
            weight = 0.0;
        for (int x = 0; x < width; ++x) {
            const auto& column = columns[static_cast<std::size_t>(x)];
            const double b = black + weight * column[0];
            const double g = black + weight * column[1];
            const double r = black + weight * column[2];
            const std::size_t at = static_cast<std::size_t>(x) * static_cast<std::size_t>(pixelBytes);
            if (format == V4L2_PIX_FMT_BGR24) {
                row[at] = Level(b);
                row[at + 1] = Level(g);
                row[at + 2] = Level(r);
            } else if (format == V4L2_PIX_FMT_RGB24) {
                row[at] = Level(r);
                row[at + 1] = Level(g);
                row[at + 2] = Level(b);
            } else {
                // The weights sum to 1, so equal channels keep their level.
                row[at] = Level(0.299 * r + 0.587 * g + 0.114 * b);
            }
        }
        std::copy(row.begin(), row.end(), picture.begin() + static_cast<std::ptrdiff_t>(rowBytes * y));
        if (dark)
            darkRow = row;
    }
    return picture;
}

}  // namespace valmo
