#pragma once
// Known spectral lines and the matching of measured peaks to a lamp's lines.
// Plain data, no widgets: the peaks come in as fractional columns with their
// heights, whoever found them.
#include <functional>
#include <string>
#include <vector>

namespace valmo {

struct KnownLine {
    double nm = 0.0;        // in air
    const char* label = "";  // "Hg I", "Tb", "Ne I", ...
    double strength = 1.0;  // relative height in the lamp's usual spectrum
};

enum class Lamp {
    Fluorescent,  // compact fluorescent / mercury: Hg I with the Tb and Eu phosphor peaks
    Neon,
    Argon,
};

// The lines of a lamp, sorted by wavelength.
const std::vector<KnownLine>& LampLines(Lamp lamp);
// The lamp's name as offered to the user.
const char* LampName(Lamp lamp);

// Every line the program knows: the three lamps, H-alpha and H-beta, the
// sodium D lines and the usual laser lines; sorted by wavelength.
const std::vector<KnownLine>& KnownLines();
// The known lines within `within` nm of `nm`, nearest first.
std::vector<KnownLine> LinesNear(double nm, double within);

// A peak of the measured spectrum.
struct PeakPosition {
    double column = 0.0;  // fractional strip column
    double height = 0.0;  // above the local background
};

// One peak matched to a lamp line.
struct LineMatch {
    double nm = 0.0;
    double column = 0.0;
    double height = 0.0;
};

struct MatchOptions {
    double maxOffsetNm = 60.0;    // how far the current scale may be off amid the peaks
    double maxDispersionError = 0.4;  // relative error of the current scale's nm per column
    double finalToleranceNm = 0.6;  // largest distance of a matched peak from its line
};

// Matches peaks to a lamp's lines. `scale` is the current column-to-nm
// conversion; the true scale may differ from it by an offset and a change of
// dispersion (within the options) and a smooth bend. Returns the matches
// sorted by wavelength; each line and each peak appears at most once.
std::vector<LineMatch> MatchLampLines(const std::vector<PeakPosition>& peaks,
                                      const std::function<double(double)>& scale,
                                      const std::vector<KnownLine>& lines, const MatchOptions& options = {});

}  // namespace valmo
