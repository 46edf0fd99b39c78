#pragma once
// The picture of the simulated camera: what a webcam behind a diffraction
// grating sees of a compact fluorescent lamp. A dark frame crossed by a
// horizontal band holding the lamp's spectrum, laid out so that with the
// default strip (left 219, top 236, width 717, height 5 at 1280 x 720) the
// lines run from 401 nm at strip column 0 to 851 nm at column 717 like the
// default straight scale, but along a slightly bent dispersion: mid-strip
// the straight scale reads DemoBowNm too high, as with a real grating and
// lens. Other frame sizes show the same picture scaled.
#include <array>
#include <cstdint>
#include <vector>

namespace valmo {

// One emission feature of the lamp: centre, peak height, Gaussian width.
struct DemoLine {
    double nm;
    double amplitude;
    double sigmaNm;
};

// The lamp's lines and phosphor bands.
const std::vector<DemoLine>& DemoLampLines();

// The lamp's emission at a wavelength (lines, bands and a faint continuum).
double DemoLampEmission(double nm);

// Relative response of the camera's blue, green and red channels (index 0, 1, 2).
std::array<double, 3> DemoCameraResponse(double nm);

// Frame geometry at 1280 x 720: pixel column of 401 nm, row of the band centre.
constexpr double DemoReferenceWidth = 1280.0;
constexpr double DemoReferenceHeight = 720.0;
constexpr double DemoFirstColumn = 218.0;    // strip column 0
constexpr double DemoColumns = 717.0;        // strip width
constexpr double DemoLowNm = 401.0;
constexpr double DemoHighNm = 851.0;
constexpr double DemoBandCentreRow = 237.0;  // middle of rows 235..239
// How far the true wavelength mid-strip lies below the straight scale.
constexpr double DemoBowNm = 4.0;

// Wavelength seen at a (fractional) pixel column of a frame `width` wide.
double DemoNmAtColumn(double x, int width);

// Pixel column (fractional) where a wavelength falls in a frame `width` wide.
double DemoColumnOfNm(double nm, int width);

// What the demo camera looks at: the light source, optionally through a
// cuvette of coloured solution, or nothing with the slit covered.
enum class DemoSource {
    Lamp,      // the compact fluorescent lamp (the default)
    Tungsten,  // an incandescent lamp: a black body at DemoTungstenKelvin
    WhiteLed,  // a white LED: a blue die under a yellow phosphor
};
struct DemoScene {
    DemoSource source = DemoSource::Lamp;
    bool cuvette = false;      // the light passes the simulated cuvette
    bool slitCovered = false;  // no light at all: black level and noise only
    bool operator==(const DemoScene&) const = default;
};

constexpr double DemoTungstenKelvin = 2856.0;
// The simulated cuvette's absorption band: a Gaussian in wavelength with
// this centre, full width at half maximum and absorbance at the centre
// (decadic, so the transmittance there is 10^-0.8, about 15.8 %).
constexpr double CuvetteCentreNm = 520.0;
constexpr double CuvetteFwhmNm = 30.0;
constexpr double CuvettePeakAbsorbance = 0.8;

// The cuvette's absorbance at a wavelength.
double CuvetteAbsorbance(double nm);
// The emission of a source at a wavelength (the lamp: DemoLampEmission).
double DemoSourceEmission(DemoSource source, double nm);
// The light reaching the grating: the source, through the cuvette when it
// is in the beam, none with the slit covered.
double DemoSceneLight(const DemoScene& scene, double nm);

struct DemoPictureSettings {
    int width = 1280;
    int height = 720;
    std::uint32_t pixelFormat = 0;   // BGR3, RGB3 or GREY; others give a black frame
    std::uint32_t bytesPerLine = 0;  // 0: no padding
    double exposure = 1.0;           // relative exposure time
    double gain = 1.0;               // relative gain
    double brightness = 0.0;         // offset in levels
    bool hflip = false;
    DemoScene scene;
};

// The noise-free picture, bytesPerLine x height bytes.
std::vector<std::uint8_t> RenderDemoPicture(const DemoPictureSettings& settings);

}  // namespace valmo
