#pragma once
// The straightened strip's settings as configuration keys. They live in the
// section "Strip" beside the strip's geometry:
//   Straighten     boolean, "1" on, "0" off                  (StraightenLines)
//   LineTilt       integer, the tilt in thousandths of a degree
//   LineCurvature  integer, the curvature in millionths of a column per row squared
// A file without them reads as straightening off with a level, straight line
// shape, which leaves every strip row as it is.
#include "shared/konstatyapremenne.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace valmo {

inline constexpr char StraightenSection[] = "Strip";
inline constexpr char StraightenKey[] = "Straighten";
inline constexpr char LineTiltKey[] = "LineTilt";
inline constexpr char LineCurvatureKey[] = "LineCurvature";

struct StraightenSettings {
    bool straighten = false;
    TLineShape shape;
    bool operator==(const StraightenSettings&) const = default;
};

// The keys and their value texts, in the order above.
std::vector<std::pair<std::string, std::string>> StraightenSettingsToKeys(const StraightenSettings& settings);

struct StraightenSettingsRead {
    StraightenSettings settings;
    // The file's shape was beyond what can be straightened (or the tilt or
    // curvature alone was no whole number): the shape reads as level and
    // straight and straightening as off, so the lines are measured again.
    bool shapeRejected = false;
};

// Reads the keys. `value(key)` gives the text of a key of the section, or
// nothing when the file does not have it. Booleans are on exactly when the
// text starts with "1" (missing or empty: off); integers are whole decimal
// numbers in 32 bits (otherwise, or missing: 0).
StraightenSettingsRead StraightenSettingsFromKeys(
    const std::function<std::optional<std::string>(std::string_view key)>& value);

// Straightening off and a level, straight shape: what a file without the
// keys gives, and what a writer may leave out.
bool IsDefault(const StraightenSettings& settings);

// The program's settings (StraightenLines, LineShape) and back.
StraightenSettings CurrentStraightenSettings();
void ApplyStraightenSettings(const StraightenSettings& settings);

}  // namespace valmo
