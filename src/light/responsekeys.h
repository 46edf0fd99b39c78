#pragma once
// A stored response as the keys of a configuration file section, and back.
// Keys (section ResponseSection):
//   Columns      number of strip columns
//   Lamp         what it was calibrated with (one line of text)
//   Temperature  the lamp's colour temperature in K, 0 for a reference file
//   Taken        when, ISO 8601 in UTC with milliseconds; empty when not known
//   FirstNm      wavelength of the first and the last column then
//   LastNm
//   Unusable     the unusable columns as ranges, "0-41,512,1050-1069"
//   R0 .. R<n-1> the response of each column, six decimals
// A file without "Columns" has no response.
#include "light/response.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace valmo::light {

inline constexpr const char* ResponseSection = "Response";
constexpr int ResponseMaxColumns = 20000;

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The keys in the order they are written. A line break in the lamp's text
// becomes a space and surrounding spaces are dropped, as a value must fit
// one line of the file.
KeyValues ResponseKeyValues(const StoredResponse& r);

// Reads the keys back through `lookup` (the value of a key, or nothing when
// the file lacks it). No "Columns" key: no response and no error. A damaged
// section (a missing or malformed value, more than ResponseMaxColumns
// columns, ranges outside the columns, no usable column) gives no response
// and the reason.
struct ResponseReadResult {
    std::optional<StoredResponse> response;
    std::string error;
};
using KeyLookup = std::function<std::optional<std::string>(const std::string& key)>;
ResponseReadResult ReadResponseKeyValues(const KeyLookup& lookup);
// The same from key/value pairs (keys compared without regard to ASCII case).
ResponseReadResult ReadResponseKeyValues(const KeyValues& keys);

}  // namespace valmo::light
