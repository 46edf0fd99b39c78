/*
 * Computes frames of a tilted, bowed line spectrum from formulas, so that measured positions and
 * widths can be compared with exact ones. Each row starts with RowShare, the band's light along
 * it, and ChannelLight then lays glow and lines under that share. Light sums the three channels
 * without noise, while Bytes takes the same rows, adds dark level and noise and rounds them.
 * LampLines supplies a set of lines, and LightIn and MeasureLine take sums and line widths from
 * the resulting values.
 */
#include "tilted_spectrum.h"

#include "alignment/spline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double Tan(double degrees)
{
    return std::tan(degrees * std::numbers::pi / 180.0);
}

double Phi(double t)
{
    return 0.5 * std::erfc(-t / std::sqrt(2.0));
}

// Antiderivative of Phi(t / s).
double PhiIntegral(double t, double s)
{
    // Integrating Phi(t / s) by parts gives t * Phi(z) plus s times the normal density at z. It
    // needs s > 0, which is why Band treats an unblurred edge separately.
    const double z = t / s;
    return t * Phi(z) + s * std::exp(-0.5 * z * z) / std::sqrt(2.0 * std::numbers::pi);
}

// Share of full light along the band at column x: fades over a few columns
// at both ends.
double Fade(const TiltedSpectrum& s, double x)
{
    constexpr double ramp = 6.0;
    const auto step = [](double t) {
        t = std::clamp(t, 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    };
    // The 0.5 centres each ramp on its end: with spectrumFirst at 290 the light is 0 at column
    // 287, half at 290 and full from 293 on.
    return step((x - s.spectrumFirst) / ramp + 0.5) * step((s.spectrumLast - x) / ramp + 0.5);
}

}  // namespace

double TiltedSpectrum::BandMiddle(double x) const
{
    // Rows count downwards, so a positive tilt lowers the row number to the right: at 1 degree,
    // 100 columns on, by about 1.75 rows.
    return centreRow - Tan(bandTiltDegrees) * (x - centreColumn);
}

double TiltedSpectrum::Band(int x, int y) const
{
    // Measured down the column, not square to the band, so bandHeight counts rows at any tilt.
    const double u = y - BandMiddle(x);
    const double h = bandHeight / 2.0;
    if (std::abs(u) > h + 8.0 * edgeBlur + 1.0)
        return 0.0;
    if (edgeBlur <= 0.0) {
        // Without blur the share is the overlap of the pixel, one row high, with the band. For a
        // height of 20, a pixel at u = 10 spans 9.5 to 10.5 and gets 0.5.
        const double lo = std::max(u - 0.5, -h), hi = std::min(u + 0.5, h);
        return std::max(0.0, hi - lo);
    }
    const double s = edgeBlur;
    // The blurred profile is Phi((t + h) / s) - Phi((t - h) / s); these four terms are its
    // integral over the pixel from u - 0.5 to u + 0.5.
    return PhiIntegral(u + 0.5 + h, s) - PhiIntegral(u - 0.5 + h, s) - PhiIntegral(u + 0.5 - h, s) +
           PhiIntegral(u - 0.5 - h, s);
}

double TiltedSpectrum::LineColumn(const TiltedLine& line, double y) const
{
    const double vertex = smileFollowsBand ? BandMiddle(line.column) : centreRow;
    // Taking off the bow at centreRow keeps the line at line.column there, wherever the vertex
    // lies. With curvature 0.001, centreRow 360 and vertex 350, row 360 is shifted by 0.1 - 0.1 =
    // 0 and row 370 by 0.4 - 0.1 = 0.3, before tilt.
    return line.column + Tan(lineTiltDegrees) * (y - centreRow) + curvature * (y - vertex) * (y - vertex) -
           curvature * (centreRow - vertex) * (centreRow - vertex);
}

namespace {

// The band's share of full light along row y (fading at the spectrum's
// ends); empty when the row lies wholly outside the band.
std::vector<double> RowShare(const TiltedSpectrum& s, int y)
{
    std::vector<double> share(static_cast<std::size_t>(s.width));
    bool any = false;
    for (int x = 0; x < s.width; ++x) {
        const double v = s.Band(x, y) * Fade(s, x);
        share[static_cast<std::size_t>(x)] = v;
        any = any || v > 0.0;
    }
    if (!any)
        share.clear();
    return share;
}

// Channel c of row y given the row's share of the band's light.
std::vector<double> ChannelLight(const TiltedSpectrum& s, int y, int c, const std::vector<double>& share)
{
    std::vector<double> row(static_cast<std::size_t>(s.width), 0.0);
    // Zeros at full width rather than an empty row, because Bytes indexes every column even
    // outside the band.
    if (share.empty())
        return row;
    const double glow = c == 0 ? 0.5 : c == 1 ? 1.0 : 0.7;
    for (int x = 0; x < s.width; ++x)
        row[static_cast<std::size_t>(x)] = s.continuum * glow;
    for (const TiltedLine& l : s.lines) {
        const double part = c == 0 ? l.blue : c == 1 ? l.green : l.red;
        if (part <= 0.0)
            continue;
        const double at = s.LineColumn(l, y);
        // Beyond 7 sigma a Gaussian is below 3e-11 of its top. For a line far outside the picture
        // x0 exceeds x1 and nothing is added.
        const int x0 = std::max(0, static_cast<int>(std::floor(at - 7.0 * l.sigma)));
        const int x1 = std::min(s.width - 1, static_cast<int>(std::ceil(at + 7.0 * l.sigma)));
        for (int x = x0; x <= x1; ++x) {
            const double d = (x - at) / l.sigma;
            row[static_cast<std::size_t>(x)] += l.amplitude * part * std::exp(-0.5 * d * d);
        }
    }
    for (int x = 0; x < s.width; ++x)
        row[static_cast<std::size_t>(x)] *= share[static_cast<std::size_t>(x)];
    return row;
}

// Standard normal numbers, fast and the same on every machine.
class Normal {
public:
    // The low 17 bits come out the same and nonzero for every seed, so the state is never 0, a
    // value xorshift could not leave.
    explicit Normal(std::uint32_t seed) : state_(0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(seed) << 17 | 1u)) {}
    double operator()()
    {
        if (haveSpare_) {
            haveSpare_ = false;
            return spare_;
        }
        // The added 0.5 keeps u1 above 0, so the logarithm stays finite. Each pair of uniform
        // numbers yields two normal ones (Box-Muller); the sine half waits in spare_ for the next
        // call.
        const double u1 = (static_cast<double>(Next() >> 11) + 0.5) * 0x1.0p-53;
        const double u2 = (static_cast<double>(Next() >> 11) + 0.5) * 0x1.0p-53;
        const double r = std::sqrt(-2.0 * std::log(u1));
        spare_ = r * std::sin(2.0 * std::numbers::pi * u2);
        haveSpare_ = true;
        return r * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    std::uint64_t Next()
    {
        // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    std::uint64_t state_;
    double spare_ = 0.0;
    bool haveSpare_ = false;
};

}  // namespace

std::vector<double> TiltedSpectrum::RowLight(int y, int c) const
{
    return ChannelLight(*this, y, c, RowShare(*this, y));
}

std::vector<double> TiltedSpectrum::Light() const
{
    std::vector<double> light(static_cast<std::size_t>(width) * height, 0.0);
    for (int y = 0; y < height; ++y) {
        const std::vector<double> share = RowShare(*this, y);
        if (share.empty())
            continue;
        for (int c = 0; c < 3; ++c) {
            const std::vector<double> row = ChannelLight(*this, y, c, share);
            for (int x = 0; x < width; ++x)
                light[static_cast<std::size_t>(y) * width + x] += row[static_cast<std::size_t>(x)];
        }
    }
    return light;
}

std::vector<std::uint8_t> TiltedSpectrum::Bytes(std::uint32_t seed) const
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 3);
    Normal normal(seed);
    for (int y = 0; y < height; ++y) {
        // Rows outside the band are not skipped, as they still carry dark level and noise. The
        // loop order decides which random number each byte gets, so changing it changes the frame
        // for a given seed.
        const std::vector<double> share = RowShare(*this, y);
        for (int c = 0; c < 3; ++c) {
            const std::vector<double> row = ChannelLight(*this, y, c, share);
            for (int x = 0; x < width; ++x) {
                const double light = row[static_cast<std::size_t>(x)];
                // Variances add: with read noise 1.5, shot noise 0.05 and light 100 this is
                // sqrt(2.25 + 5) = 2.69 levels.
                const double sd = std::sqrt(readNoise * readNoise + shotNoise * light);
                const double v = dark + light + sd * normal();
                bytes[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
            }
        }
    }
    return bytes;
}

std::vector<TiltedLine> LampLines(double first, double last)
{
    struct Spec {
        double at, amplitude, sigma;
    };
    // Strong, medium and weak lines, a close pair and two broad bands.
    const Spec specs[] = {
        {0.05, 60, 1.5},  {0.12, 180, 1.5}, {0.20, 12, 1.5},  {0.30, 80, 1.5},  {0.38, 8, 1.5},
        {0.47, 220, 1.5}, {0.52, 20, 25.0}, {0.55, 70, 1.5},  {0.600, 100, 1.5}, {0.606, 60, 1.5},
        {0.63, 10, 1.5},  {0.71, 160, 1.5}, {0.74, 15, 18.0}, {0.78, 15, 1.5},  {0.86, 90, 1.5},
        {0.91, 6, 1.5},   {0.95, 50, 1.5},
    };
    std::vector<TiltedLine> lines;
    for (const Spec& s : specs) {
        TiltedLine l;
        // Between 290 and 990 the close pair falls on columns 710.37 and 714.57, 4.2 columns
        // apart, while each line is about 3.5 wide at half height.
        l.column = first + s.at * (last - first) + 0.37;
        l.amplitude = s.amplitude;
        l.sigma = s.sigma;
        if (s.at < 0.35) {
            l.blue = 1.0, l.green = 0.3, l.red = 0.05;
        } else if (s.at < 0.65) {
            l.blue = 0.15, l.green = 1.0, l.red = 0.3;
        } else {
            l.blue = 0.05, l.green = 0.35, l.red = 1.0;
        }
        lines.push_back(l);
    }
    return lines;
}

// The rectangle must lie inside the picture: nothing is clipped here.
double LightIn(const std::vector<double>& light, int width, int firstColumn, int firstRow, int columns, int rows)
{
    double s = 0.0;
    for (int y = firstRow; y < firstRow + rows; ++y)
        for (int x = firstColumn; x < firstColumn + columns; ++x)
            s += light[static_cast<std::size_t>(y) * width + x];
    return s;
}

LineWidth MeasureLine(const std::vector<double>& values, double near, int reach)
{
    LineWidth w;
    const int n = static_cast<int>(values.size());
    const int x0 = static_cast<int>(std::floor(near)) - reach;
    const int x1 = static_cast<int>(std::ceil(near)) + reach;
    if (x0 < 0 || x1 >= n)
        return w;
    // The level beside the line: the three outermost samples on each side.
    double base = 0.0;
    for (int i = 0; i < 3; ++i)
        base += values[static_cast<std::size_t>(x0 + i)] + values[static_cast<std::size_t>(x1 - i)];
    base /= 6.0;
    std::vector<double> window;
    for (int x = x0; x <= x1; ++x)
        window.push_back(values[static_cast<std::size_t>(x)] - base);
    // Between the samples the curve follows a cubic spline, so that the
    // crossings do not depend on where the samples fall on the line.
    const valmo::CubicSpline spline(window);
    constexpr double step = 0.002;
    const int fine = static_cast<int>((x1 - x0) / step);
    double top = -1e300, topAt = 0.0;
    for (int i = 0; i <= fine; ++i) {
        const double t = i * step;
        // Keeps a stronger neighbour elsewhere in the window from being taken for the top.
        if (std::abs(t + x0 - near) > 3.0)
            continue;
        const double v = spline.Value(t);
        if (v > top) {
            top = v;
            topAt = t;
        }
    }
    if (!(top > 0.0))
        return w;
    const double half = top / 2.0;
    double left = topAt, right = topAt;
    // Walking outwards from the top stops at the first drop below half, so a separate peak further
    // out does not widen the line. Two lines with no such dip between them are measured as one.
    while (left > 0.0 && spline.Value(left - step) >= half)
        left -= step;
    while (right < x1 - x0 && spline.Value(right + step) >= half)
        right += step;
    if (left <= 0.0 || right >= x1 - x0)
        return w;
    // The crossings to a fraction of the step.
    const auto refine = [&](double a, double b) {
        // a and b stay on opposite sides of the half level, whichever side a starts on, so one
        // routine serves both flanks. Thirty halvings shrink the 0.002 step to about 2e-12.
        for (int i = 0; i < 30; ++i) {
            const double m = (a + b) / 2.0;
            if ((spline.Value(m) >= half) == (spline.Value(a) >= half))
                a = m;
            else
                b = m;
        }
        return (a + b) / 2.0;
    };
    const double l = refine(left - step, left);
    const double r = refine(right, right + step);
    w.ok = true;
    w.fwhm = r - l;
    // The midpoint of the crossings, not the top, moved from window positions back to columns.
    w.centre = x0 + (l + r) / 2.0;
    return w;
}
