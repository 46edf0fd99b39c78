#pragma once
// Finding the spectrum on the camera picture: the bright band the grating
// throws, the strip that covers it and how far the band is turned.
#include "lightimage.h"

#include <string>

namespace valmo {

// Refusal text when no band can be found.
inline constexpr char NoSpectrumText[] = "No spectrum found: is the light on and the slit in view?";

enum class FindFailure {
    None,
    NoFrames,   // nothing to look at
    NoLight,    // no rows stand out of the dark
    NotABand,   // the light fills more than half the picture's height, or runs off its top or bottom
    TooNarrow,  // the light is no wider than a few columns (a hot pixel, a spot)
};

struct SpectrumProposal {
    bool found = false;
    FindFailure failure = FindFailure::None;
    std::string refusal;  // NoSpectrumText unless found

    // The proposed strip in frame pixels: columns firstColumn ..
    // firstColumn + width - 1, rows firstRow .. firstRow + height - 1;
    // inside the picture, at most StripMaxHeight rows, never row 0.
    int firstColumn = 0;
    int firstRow = 0;
    int width = 0;
    int height = 0;
    // The same as the camera window's strip editors take it (leftud, topud,
    // widthud, heightud): the strip computation subtracts 1 from Left and Top.
    int left = 0;
    int top = 0;

    // How far the band is turned, in degrees, counter-clockwise on the
    // screen (a band rising to the right is positive); 0 when the band's
    // light is too narrow or too sparse to tell (tiltMeasured false).
    double tiltDegrees = 0.0;
    bool tiltMeasured = false;
    // The band's own height where it holds at least half its peak, in rows,
    // across the band (without the rows its turn adds), and the row of its
    // middle at the strip's middle column.
    double bandHeight = 0.0;
    double centreRow = 0.0;
    // The band with its turn reaches over more than StripMaxHeight rows: the
    // strip holds the StripMaxHeight rows with the most light.
    bool heightLimited = false;
};

// Looks for the band on the average of the frames in `light`. The strip's
// rows are those holding the band where it is at least half as bright as its
// peak (and the row beyond, where that ends within half a row of it),
// followed along the band's turn, at most StripMaxHeight; its columns
// reach from the first to the last column whose light stands out of the
// noise, with a few columns to spare.
SpectrumProposal FindSpectrum(const LightImage& light);

}  // namespace valmo
