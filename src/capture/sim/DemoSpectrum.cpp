#include "capture/sim/DemoSpectrum.h"

#include "shared/rounding.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>

namespace valmo {

namespace {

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
constexpr double BandEdgeRows = 2.0;
// Samples across one pixel's width of the spectrum.
constexpr int SubSamples = 8;

double PeakOfSource(DemoSource source)
{
    double peak = 0.0;
    for (double nm = 380.0; nm <= 760.0; nm += 0.05) {
        const auto response = DemoCameraResponse(nm);
        const double e = DemoSourceEmission(source, nm);
        for (double r : response)
            peak = std::max(peak, e * r);
    }
    return peak;
}

// Scale from emission x response to channel levels: the source's brightest
// channel reaches PeakLevel without the cuvette.
double LevelScale(DemoSource source)
{
    static const double lamp = PeakLevel / PeakOfSource(DemoSource::Lamp);
    static const double tungsten = PeakLevel / PeakOfSource(DemoSource::Tungsten);
    static const double led = PeakLevel / PeakOfSource(DemoSource::WhiteLed);
    switch (source) {
    case DemoSource::Tungsten:
        return tungsten;
    case DemoSource::WhiteLed:
        return led;
    case DemoSource::Lamp:
        break;
    }
    return lamp;
}

// Planck's law, relative to its value at 560 nm.
double BlackBody(double nm, double kelvin)
{
    constexpr double SecondRadiation = 1.438777e7;  // hc/k in nm K
    const auto planck = [kelvin](double l) { return 1.0 / (l * l * l * l * l * std::expm1(SecondRadiation / (l * kelvin))); };
    return planck(nm) / planck(560.0);
}

double BandWeight(int y, int height)
{
    const double row = (y + 0.5) * DemoReferenceHeight / height - 0.5;
    const double distance = std::abs(row - DemoBandCentreRow) - BandHalfRows;
    if (distance <= 0.0)
        return 1.0;
    return Gauss(distance, 0.0, BandEdgeRows);
}

std::uint8_t Level(double v)
{
    return static_cast<std::uint8_t>(std::clamp(Round(v), 0, 255));
}

}  // namespace

const std::vector<DemoLine>& DemoLampLines()
{
    // Mercury lines at their tabulated air wavelengths and the terbium and
    // europium phosphor peaks, with the heights a compact fluorescent lamp
    // usually shows. The two weaker terbium peaks sit beside the mercury green.
    static const std::vector<DemoLine> lines{
        {404.6565, 0.35, 0.75},  // Hg I
        {407.7837, 0.08, 0.75},  // Hg I
        {435.8335, 0.80, 0.75},  // Hg I
        {487.7, 0.35, 1.2},      // Tb
        {542.4, 0.22, 0.9},      // Tb
        {544.7, 0.05, 0.7},      // Tb
        {546.0750, 1.00, 0.75},  // Hg I
        {576.9610, 0.20, 0.75},  // Hg I
        {579.0670, 0.22, 0.75},  // Hg I
        {611.6, 0.90, 1.0},      // Eu
    };
    return lines;
}

double DemoLampEmission(double nm)
{
    double e = 0.02 * Gauss(nm, 560.0, 120.0);  // faint continuum
    for (const auto& line : DemoLampLines())
        e += line.amplitude * Gauss(nm, line.nm, line.sigmaNm);
    return e;
}

double CuvetteAbsorbance(double nm)
{
    const double sigma = CuvetteFwhmNm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    return CuvettePeakAbsorbance * Gauss(nm, CuvetteCentreNm, sigma);
}

double DemoSourceEmission(DemoSource source, double nm)
{
    switch (source) {
    case DemoSource::Tungsten:
        return BlackBody(nm, DemoTungstenKelvin);
    case DemoSource::WhiteLed:
        // The blue die and the broad yellow phosphor band it excites.
        return Gauss(nm, 450.0, 10.0) + 0.55 * Gauss(nm, 565.0, 55.0);
    case DemoSource::Lamp:
        break;
    }
    return DemoLampEmission(nm);
}

double DemoSceneLight(const DemoScene& scene, double nm)
{
    if (scene.slitCovered)
        return 0.0;
    double e = DemoSourceEmission(scene.source, nm);
    if (scene.cuvette)
        e *= std::pow(10.0, -CuvetteAbsorbance(nm));
    return e;
}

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
    const double u = (((x + 0.5) * scale - 0.5) - DemoFirstColumn) / DemoColumns;
    return DemoLowNm + (DemoHighNm - DemoLowNm) * u - DemoBowNm * 4.0 * u * (1.0 - u);
}

double DemoColumnOfNm(double nm, int width)
{
    // The inverse of the quadratic above: a u^2 + b u + c = 0 with a > 0.
    const double a = 4.0 * DemoBowNm;
    const double b = (DemoHighNm - DemoLowNm) - 4.0 * DemoBowNm;
    const double c = DemoLowNm - nm;
    const double u = a == 0.0 ? -c / b : (-b + std::sqrt(std::max(b * b - 4.0 * a * c, 0.0))) / (2.0 * a);
    const double reference = DemoFirstColumn + u * DemoColumns;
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
    const std::size_t rowBytes = settings.bytesPerLine != 0
        ? settings.bytesPerLine
        : static_cast<std::size_t>(width) * static_cast<std::size_t>(std::max(pixelBytes, 1));
    std::vector<std::uint8_t> picture(rowBytes * static_cast<std::size_t>(height), 0);
    if (pixelBytes == 0 || width == 0 || height == 0)
        return picture;
    const std::size_t usedBytes = std::min(rowBytes, static_cast<std::size_t>(width) * pixelBytes);

    // Blue, green and red signal of each column, averaged over the pixel's width.
    const double scale = LevelScale(settings.scene.source) * settings.exposure * settings.gain;
    std::vector<std::array<double, 3>> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const int source = settings.hflip ? width - 1 - x : x;
        std::array<double, 3> sum{};
        for (int s = 0; s < SubSamples; ++s) {
            const double nm = DemoNmAtColumn(source + (s + 0.5) / SubSamples - 0.5, width);
            const double e = DemoSceneLight(settings.scene, nm);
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
