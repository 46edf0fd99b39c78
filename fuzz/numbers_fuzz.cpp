// The number parsers and the formatter: whatever they are given, a parsed
// integer prints back to a text that parses to it, a parsed number survives
// general formatting, and any pattern formats without harm.
#include "fuzz_support.h"
#include "shared/format.h"
#include "shared/rounding.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::int32_t i32 = 0;
    if (valmo::TryStrToInt(text, i32)) {
        std::int32_t back = 0;
        FUZZ_CHECK(valmo::TryStrToInt(valmo::IntToStr(i32), back) && back == i32, text);
    }
    std::int64_t i64 = 0;
    if (valmo::TryStrToInt64(text, i64)) {
        std::int64_t back = 0;
        FUZZ_CHECK(valmo::TryStrToInt64(valmo::IntToStr(i64), back) && back == i64, text);
        FUZZ_CHECK(!valmo::TryStrToInt(text, i32) || i32 == i64, text);
    }
    double x = 0.0;
    if (valmo::TryStrToFloat(text, x) && std::isfinite(x)) {
        double back = 0.0;
        const std::string general = valmo::FormatGeneral(x);
        FUZZ_CHECK(valmo::TryStrToFloat(general, back), text + " -> " + general);
        FUZZ_CHECK(back == x || std::fabs(back - x) <= 1e-14 * std::fabs(x), text + " -> " + general);
        (void)valmo::FormatFixed(x, 2);
        (void)valmo::Round64(x);
        (void)valmo::Round(x);
    }
    // The program's own patterns (patterns never come from outside) with the
    // numbers just parsed, whatever they are.
    const double y = std::isfinite(x) ? x : 0.0;
    const std::string outs[] = {
        valmo::FormatStd(" pixel %d  :  %f nm", {i32, y}),
        valmo::FormatStd("%5.1f%% %5.1f\xC2\xB0" "C  &Help", {y, y}),
        valmo::FormatStd("X:%4d Y:%4d    R:%3d  G:%3d  B:%3d", {i32, i64, i32, i64, i32}),
        valmo::FormatStd("%d\t%f\t%f\t%f\t%f\t%f\t%f\t%f\n", {i64, y, y, y, y, y, y, y}),
        valmo::FormatStd("VALMO-spectra_%04d-%02d-%02d_%02d-%02d-%02d", {i32, i32, i64, i64, i32, i32}),
        valmo::FormatStd("%.2f px/nm", {y}),
        valmo::FormatStd("%5.2f %e %g %-8d|%+08.3f %x %u %s", {y, y, y, i64, y, i64, i32, text}),
    };
    for (const std::string& out : outs)
        FUZZ_CHECK(out.find(',') == std::string::npos || text.find(',') != std::string::npos, out);
    return 0;
}
