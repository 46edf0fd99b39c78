#pragma once
// Camera frames of a spectrum band whose shape is known exactly: a band of
// given height, turned by a given angle, with Gaussian lines at fractional
// columns that may lean and bow (tilt and smile) through the band's rows,
// over a dark level with the read and shot noise of a webcam, rounded to
// bytes.
#include <cstdint>
#include <vector>

struct TiltedLine {
    double column = 0.0;  // where the line crosses centreRow
    double amplitude = 0.0;  // levels at the line's top, in its brightest channel
    double sigma = 1.5;   // columns
    // Share of the amplitude in blue, green and red.
    double blue = 0.0, green = 1.0, red = 0.0;
};

struct TiltedSpectrum {
    int width = 1280;
    int height = 720;

    // The band: `bandHeight` rows, its edges blurred by `edgeBlur` rows, its
    // middle at centreRow in column centreColumn and turned by
    // bandTiltDegrees counter-clockwise on the screen (the middle row at
    // column x is centreRow - tan(bandTilt) * (x - centreColumn)). Along the
    // band its light reaches from spectrumFirst to spectrumLast, fading over
    // a few columns at both ends.
    double centreColumn = 640.0;
    double centreRow = 360.0;
    double bandHeight = 20.0;
    double edgeBlur = 0.5;
    double bandTiltDegrees = 0.0;
    double spectrumFirst = 290.0;
    double spectrumLast = 990.0;
    // A smooth glow under the lines (levels in green, some in red and blue).
    double continuum = 0.0;

    // The lines: the line crossing centreRow at column c lies in row y at
    //   c + tan(lineTilt) * (y - centreRow) + curvature * (y - vertex)^2
    //     - curvature * (centreRow - vertex)^2
    // where vertex is centreRow, or with smileFollowsBand the band's middle
    // row at column c (a turned camera whose lines bow about the band's
    // middle).
    double lineTiltDegrees = 0.0;
    double curvature = 0.0;
    bool smileFollowsBand = false;
    std::vector<TiltedLine> lines;

    // Camera: dark level, read noise (levels) and shot noise (variance per
    // level of light) of each channel.
    double dark = 8.0;
    double readNoise = 1.5;
    double shotNoise = 0.05;

    // A camera turned by `degrees`: band and lines alike.
    void Turn(double degrees)
    {
        bandTiltDegrees = degrees;
        lineTiltDegrees = degrees;
    }

    // The band's middle row at column x.
    double BandMiddle(double x) const;
    // Share (0..1) of the band's full light pixel (x, y) receives.
    double Band(int x, int y) const;
    // Column of `line` in row y (pixel centres at whole numbers).
    double LineColumn(const TiltedLine& line, double y) const;

    // Light of every pixel without dark and noise: blue + green + red, row
    // by row.
    std::vector<double> Light() const;
    // One channel of one row without dark and noise (c 0 blue, 1 green, 2 red).
    std::vector<double> RowLight(int y, int c) const;
    // Packed BGR24 with noise; each seed gives other noise.
    std::vector<std::uint8_t> Bytes(std::uint32_t seed) const;
};

// A lamp of strong, medium and weak lines, two of them close together, and
// two broad bands, between `first` and `last`; colours from blue on the left
// to red on the right.
std::vector<TiltedLine> LampLines(double first, double last);

// Sum of `light` (TiltedSpectrum::Light() of a picture `width` wide) over the
// rectangle.
double LightIn(const std::vector<double>& light, int width, int firstColumn, int firstRow, int columns, int rows);

// Where a line's profile falls to half its top on either side (linear between
// samples), after taking off the lowest level within `reach` columns:
// the width (FWHM), and the centre of the part above half its top. `values`
// holds one value per column; `near` a column close to the top.
struct LineWidth {
    bool ok = false;
    double fwhm = 0.0;
    double centre = 0.0;
};
LineWidth MeasureLine(const std::vector<double>& values, double near, int reach = 8);
