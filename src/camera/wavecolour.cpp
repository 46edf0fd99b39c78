#include "wavecolour.h"

#include "camera/colours.h"

#include <array>

namespace valmo {

namespace {

constexpr int TableLow = 0;
constexpr int TableHigh = 1200;

QRgb Compute(int nm)
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    WavelengthToRGB(nm, red, green, blue);
    return qRgb(red, green, blue);
}

}  // namespace

QRgb SpectrumColour(int nm)
{
    // The colour is a pure function of whole nanometres: computed once per
    // value, not once per column and frame.
    static const auto table = [] {
        std::array<QRgb, TableHigh - TableLow + 1> t{};
        for (int i = TableLow; i <= TableHigh; ++i)
            t[static_cast<std::size_t>(i - TableLow)] = Compute(i);
        return t;
    }();
    if (nm < TableLow || nm > TableHigh)
        return Compute(nm);
    return table[static_cast<std::size_t>(nm - TableLow)];
}

}  // namespace valmo
