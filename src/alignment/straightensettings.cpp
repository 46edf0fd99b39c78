/*
 * Converts the straightening switch and line shape between the program's globals, a settings
 * struct and key texts. The shape is scaled to whole numbers on the way out. On the way in it is
 * parsed, scaled back and judged as one unit, so a bad tilt also discards the curvature and the
 * switch. Reading keys leaves the globals alone until ApplyStraightenSettings copies a result into
 * them.
 */
#include "straightensettings.h"

#include "rowshift.h"
#include "shared/rounding.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace valmo {

namespace {

constexpr double TiltScale = 1000.0;        // thousandths of a degree
constexpr double CurvatureScale = 1000000.0;  // millionths of a column per row squared

// The result points into the caller's text, which must outlive it.
std::string_view Trimmed(std::string_view s)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// A whole decimal number in 32 bits, or nothing.
std::optional<std::int32_t> ParseInteger(std::string_view s)
{
    s = Trimmed(s);
    // std::from_chars takes a minus sign but no plus, so a plus is dropped here.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    std::int64_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed: "12.5" stops at the point and is refused.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> StraightenSettingsToKeys(const StraightenSettings& settings)
{
    // A tilt of -0.75 degrees is written as -750 and read back as -750 / 1000; detail finer than
    // one step is lost.
    return {
        {StraightenKey, settings.straighten ? "1" : "0"},
        {LineTiltKey, std::to_string(Round(settings.shape.TiltDegrees * TiltScale))},
        {LineCurvatureKey, std::to_string(Round(settings.shape.Curvature * CurvatureScale))},
    };
}

StraightenSettingsRead StraightenSettingsFromKeys(
    const std::function<std::optional<std::string>(std::string_view key)>& value)
{
    StraightenSettingsRead read;
    const std::optional<std::string> on = value(StraightenKey);
    read.settings.straighten = on && !on->empty() && Trimmed(*on).substr(0, 1) == "1";

    const std::optional<std::string> tiltText = value(LineTiltKey);
    const std::optional<std::string> curvatureText = value(LineCurvatureKey);
    // A missing key counts as 0, while one that is present but empty or malformed gives nothing
    // and rejects the shape.
    const std::optional<std::int32_t> tilt = tiltText ? ParseInteger(*tiltText) : std::optional<std::int32_t>(0);
    const std::optional<std::int32_t> curvature =
        curvatureText ? ParseInteger(*curvatureText) : std::optional<std::int32_t>(0);
    if (tilt && curvature) {
        read.settings.shape.TiltDegrees = *tilt / TiltScale;
        read.settings.shape.Curvature = *curvature / CurvatureScale;
    } else {
        read.shapeRejected = true;
    }
    // Judged on the tallest strip, whose ends the curvature moves most.
    if (!read.shapeRejected && !IsStraightenable(read.settings.shape, StripMaxHeight))
        read.shapeRejected = true;
    if (read.shapeRejected)
        read.settings = StraightenSettings{};
    return read;
}

bool IsDefault(const StraightenSettings& settings)
{
    // Compared exactly, before any scaling: a tilt of 0.0001 degrees is not the default, although
    // it would be written as 0.
    return settings == StraightenSettings{};
}

StraightenSettings CurrentStraightenSettings()
{
    StraightenSettings s;
    s.straighten = StraightenLines;
    s.shape = LineShape;
    return s;
}

void ApplyStraightenSettings(const StraightenSettings& settings)
{
    StraightenLines = settings.straighten;
    LineShape = settings.shape;
}

}  // namespace valmo
