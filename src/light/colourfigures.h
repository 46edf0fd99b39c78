#pragma once
// Every colour figure of a light from its spectrum, with a note wherever the
// strip or the response leaves part of 380..780 nm unmeasured, and the same
// figures as rows for a window and as "key,value" CSV text.
#include "light/colour.h"
#include "light/rendering.h"
#include "light/spectrum.h"

#include <string>
#include <vector>

namespace valmo::light {

// The part of 380..780 nm the figures rest on.
struct Coverage {
    double fromNm = 0.0;  // first and last usable wavelength within 380..780
    double toNm = 0.0;
    // The largest share of ∫x̄, ∫ȳ, ∫z̄ over 380..780 nm that lies outside
    // fromNm..toNm, in percent.
    double missingPercent = 0.0;
    // Unusable columns between fromNm and toNm; their values are bridged
    // linearly from the usable neighbours.
    int gapColumns = 0;
    double gapFromNm = 0.0;
    double gapToNm = 0.0;
    // Empty when 380..780 nm is covered without gaps; otherwise what is
    // missing, in words.
    std::string note;
};

// Colour figures are refused when more than this share of the observer lies
// outside the usable part of the strip.
constexpr double ColourMaxMissingPercent = 10.0;

// The strongest band: its peak and full width at half maximum.
struct PeakResult {
    bool ok = false;
    double nm = 0.0;
    std::string error;
    bool fwhmOk = false;
    double fwhmNm = 0.0;
    std::string fwhmError;
};

struct ColourFigures {
    bool ok = false;
    std::string error;  // why no figure could be computed at all
    Coverage coverage;
    Xyz xyz;       // relative
    Xy xy;         // CIE 1931
    Uv uvPrime;    // CIE 1976
    Uv uv;         // CIE 1960
    CctResult cct;
    RenderingResult rendering;
    DominantResult dominant;
    PeakResult peak;
};

// All figures of a spectrum (any scale). The usable flags of the spectrum
// (for example the gaps of the response correction) are honoured. Refused
// as a whole when the spectrum is malformed, holds no visible light or
// misses more than ColourMaxMissingPercent of the observer.
ColourFigures ComputeColourFigures(const Spectrum& s);

// The strongest band of the usable columns between fromNm and toNm.
PeakResult StrongestBand(const Spectrum& s, double fromNm = 380.0, double toNm = 780.0);

// One row of the figures: a CSV key, a label for a window, the value as
// text (empty when refused), its unit and a note (the reason when refused,
// otherwise the caveats; empty when there are none).
struct ColourFigure {
    std::string key;
    std::string label;
    std::string value;
    std::string unit;
    std::string note;
};
std::vector<ColourFigure> ColourFigureList(const ColourFigures& f);

// The figures as CSV: a header "key,value", then one line per figure and,
// for each figure with a note, a line "<key>_note,<note>". First come the
// facts the figures rest on: "range_nm", "white_point", "cct_method" and
// "cri_reference". When nothing could be computed: "error,<reason>".
// Fields holding a comma or a quote are quoted.
std::string ColourCsv(const ColourFigures& f);

}  // namespace valmo::light
