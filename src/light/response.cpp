/*
 * Turns a measured lamp spectrum and the lamp's known power into a response per strip column, and
 * later divides measurements by it. Both public calibrations first check the spectrum's shape,
 * then work out the lamp's power at each column, from Planck's law or from reference points, and
 * leave the rest to Calibrate. They add the lamp's name, temperature and time only when that
 * succeeds. ApplyResponse takes the stored result only while the strip's column count and end
 * wavelengths still match it. Nothing is kept between calls, and a refusal travels back as a text
 * in the result.
 */
#include "light/response.h"

#include "light/illuminants.h"
#include "shared/format.h"

#include <algorithm>
#include <cmath>

namespace valmo::light {

int StoredResponse::usableCount() const
{
    return static_cast<int>(std::count(usable.begin(), usable.end(), true));
}

namespace {

// The response from the measurement and the lamp's known power per column
// (NaN or ≤ 0 where it is not known).
ResponseResult Calibrate(const Spectrum& measured, const std::vector<double>& lamp, const ResponseOptions& o)
{
    // Relies on the callers having run SpectrumShapeError: at least two columns, one value per
    // wavelength and wavelengths running one way. `lamp` must have one entry per column, as it is
    // indexed without a check.
    ResponseResult r;
    const std::size_t n = measured.size();
    // Saturated columns make the whole response wrong, not only themselves:
    // refuse rather than store it.
    if (o.saturationLevel > 0.0) {
        int saturated = 0;
        double where = 0.0;
        for (std::size_t k = 0; k < n; ++k)
            if (measured.isUsable(k) && measured.value[k] >= o.saturationLevel) {
                // The wavelength is taken at the first saturated column in strip order, so on a
                // strip with falling wavelengths it is the longest one.
                if (saturated++ == 0)
                    where = measured.nm[k];
            }
        if (saturated > 0) {
            r.error = "the lamp's spectrum is saturated at " + IntToStr(saturated) + " columns (from " +
                      FormatFixed(where, 1) + " nm): lower the exposure or the gain and calibrate again";
            return r;
        }
    }

    std::vector<double> ratio(n, 0.0);
    std::vector<bool> valid(n, false);
    for (std::size_t k = 0; k < n; ++k) {
        const double m = measured.value[k];
        // A column that fails here keeps ratio 0 and valid false, and the later steps go by the
        // flag, not by the 0. Negative measurements, which can remain after the dark is taken off,
        // are let through and clamped after smoothing.
        if (measured.isUsable(k) && std::isfinite(m) && std::isfinite(lamp[k]) && lamp[k] > 0.0) {
            ratio[k] = m / lamp[k];
            // Dividing by a very small lamp power can overflow to infinity, and one such value
            // would spoil the fit of all its neighbours.
            valid[k] = std::isfinite(ratio[k]);
        }
    }

    // Smoothing over the valid columns: at each column a quadratic fitted by
    // least squares with Gaussian weights (its width in columns from the mean
    // spacing of the strip). Unlike a plain weighted mean it keeps the height
    // of peaks and the steepness of edges such as an infrared cut filter's,
    // and it needs no special case at the ends or beside gaps.
    std::vector<double> smooth = ratio;
    const double step = std::fabs(measured.nm.back() - measured.nm.front()) / static_cast<double>(n - 1);
    // A Gaussian's full width at half maximum is 2.3548 sigma. With 5 nm and columns 0.5 nm apart,
    // sigma is 5 / 2.3548 / 0.5 = 4.25 columns and the window reaches 13 columns to each side.
    const double sigma = o.smoothingNm / 2.3548200450309493 / step;
    // At sigma 0.3 the next column would weigh only exp(-5.6), about 0.004, so smoothing would
    // change next to nothing. The test also keeps a width of 0 away from the division by sigma
    // below.
    if (sigma > 0.3) {
        const int half = static_cast<int>(std::ceil(3.0 * sigma));
        // The weights are symmetric, so one side is stored and looked up by the distance from the
        // centre column.
        std::vector<double> kernel(static_cast<std::size_t>(half) + 1);
        for (int j = 0; j <= half; ++j)
            kernel[static_cast<std::size_t>(j)] = std::exp(-0.5 * (j / sigma) * (j / sigma));
        for (std::size_t k = 0; k < n; ++k) {
            if (!valid[k])
                continue;
            // Weighted moments of the offsets and of the values.
            double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
            // The index is unsigned: subtracting `half` near the start without this test would
            // wrap round to a huge number.
            const std::size_t from = k >= static_cast<std::size_t>(half) ? k - static_cast<std::size_t>(half) : 0;
            const std::size_t to = std::min(n - 1, k + static_cast<std::size_t>(half));
            for (std::size_t j = from; j <= to; ++j) {
                if (!valid[j])
                    continue;
                // Offsets are counted from column k, so the fitted curve's value there is just its
                // constant term, and the other two coefficients need not be solved.
                const double x = static_cast<double>(j) - static_cast<double>(k);
                const double w = kernel[j > k ? j - k : k - j];
                const double wx = w * x;
                const double wxx = wx * x;
                s0 += w;
                s1 += wx;
                s2 += wxx;
                s3 += wxx * x;
                s4 += wxx * x * x;
                // The sums read `ratio`, not `smooth`; otherwise columns already smoothed would
                // feed into the fits of those after them.
                t0 += w * ratio[j];
                t1 += wx * ratio[j];
                t2 += wxx * ratio[j];
            }
            // The fitted value at the column itself (Cramer's rule for a).
            const double det = s0 * (s2 * s4 - s3 * s3) - s1 * (s1 * s4 - s3 * s2) + s2 * (s1 * s3 - s2 * s2);
            const double scale = s0 * s2 * s4;
            // The determinant is compared with the product of the diagonal, so the test does not
            // depend on the size of the weights. A lone column gives scale 0 and two columns give
            // a determinant of 0 but for rounding; both fall back to the weighted mean. There s0
            // is at least 1, as the column itself is valid and weighs 1.
            if (scale > 0.0 && det > 1e-9 * scale)
                smooth[k] = (t0 * (s2 * s4 - s3 * s3) - s1 * (t1 * s4 - s3 * t2) + s2 * (t1 * s3 - s2 * t2)) / det;
            else
                smooth[k] = t0 / s0;  // too few neighbours for a curve
        }
    }

    double peak = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        if (valid[k])
            peak = std::max(peak, smooth[k]);
    // Also reached when no column is valid, since the peak then stays 0. Past this point the
    // division by the peak is sound.
    if (!(peak > 0.0)) {
        r.error = "the lamp's spectrum holds no light: is the lamp on and the dark taken off?";
        return r;
    }
    StoredResponse s;
    s.value.assign(n, 0.0);
    s.usable.assign(n, false);
    for (std::size_t k = 0; k < n; ++k) {
        if (!valid[k])
            continue;
        // The fitted curve can dip below zero beside a steep edge or where the measurement was
        // negative; a response has no negative values.
        s.value[k] = std::max(0.0, smooth[k] / peak);
        // With the default floor of 0.05 a column at 0.04 keeps its value but is marked unusable.
        s.usable[k] = s.value[k] >= o.floorFraction;
    }
    s.firstNm = measured.nm.front();
    s.lastNm = measured.nm.back();
    double longest = 0.0;
    for (std::size_t k = 0; k < n;) {
        if (!s.usable[k]) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end + 1 < n && s.usable[end + 1])
            ++end;
        // The stretch is measured between its first and last column: 101 columns 0.5 nm apart span
        // 50 nm and just pass the default limit, while a single column spans 0.
        longest = std::max(longest, std::fabs(measured.nm[end] - measured.nm[k]));
        k = end + 1;
    }
    if (longest < o.minUsableSpanNm) {
        r.error = "the response is usable over " + FormatFixed(longest, 1) +
                  " nm at most: a lamp for calibration must shine over the whole spectrum, like a tungsten or "
                  "halogen lamp";
        return r;
    }
    r.response = std::move(s);
    return r;
}

}  // namespace

ResponseResult CalibrateResponseWithLamp(const Spectrum& measured, double kelvin, std::int64_t takenMs,
                                         const ResponseOptions& options)
{
    ResponseResult r;
    // The check returns an empty text for a sound spectrum, so a first character other than the
    // terminator means an error.
    if (*SpectrumShapeError(measured)) {
        r.error = SpectrumShapeError(measured);
        return r;
    }
    // Written as a negated range so that a temperature that is not a number is refused too.
    if (!(kelvin >= 1000.0 && kelvin <= 20000.0)) {
        r.error = "the lamp's colour temperature must lie between 1000 K and 20000 K";
        return r;
    }
    std::vector<double> lamp(measured.size());
    for (std::size_t k = 0; k < lamp.size(); ++k)
        lamp[k] = PlanckRelative(measured.nm[k], kelvin);
    r = Calibrate(measured, lamp, options);
    if (r.ok()) {
        r.response->lamp = "tungsten lamp " + FormatFixed(kelvin, 0) + " K";
        r.response->kelvin = kelvin;
        r.response->takenMs = takenMs;
    }
    return r;
}

ResponseResult CalibrateResponseWithReference(const Spectrum& measured, const std::vector<ReferencePoint>& reference,
                                              const std::string& name, std::int64_t takenMs,
                                              const ResponseOptions& options)
{
    ResponseResult r;
    if (*SpectrumShapeError(measured)) {
        r.error = SpectrumShapeError(measured);
        return r;
    }
    if (reference.size() < 2) {
        r.error = "the reference spectrum has fewer than two points";
        return r;
    }
    // Each step tests both points of a pair, so the first point is covered as well. The negated
    // comparison refuses equal wavelengths and ones that are not a number.
    for (std::size_t i = 1; i < reference.size(); ++i)
        if (!(reference[i].nm > reference[i - 1].nm) || !std::isfinite(reference[i].power) ||
            !std::isfinite(reference[i - 1].power)) {
            r.error = "the reference spectrum needs rising wavelengths and finite powers";
            return r;
        }
    std::vector<double> lamp(measured.size());
    int covered = 0;
    for (std::size_t k = 0; k < lamp.size(); ++k) {
        lamp[k] = ReferencePowerAt(reference, measured.nm[k]);
        covered += std::isfinite(lamp[k]) ? 1 : 0;
    }
    // Without this, Calibrate would find no valid column and could blame a dark lamp instead of
    // the wrong reference.
    if (covered == 0) {
        r.error = "the reference spectrum (" + FormatFixed(reference.front().nm, 1) + "–" +
                  FormatFixed(reference.back().nm, 1) + " nm) does not overlap the strip (" +
                  FormatFixed(std::min(measured.nm.front(), measured.nm.back()), 1) + "–" +
                  FormatFixed(std::max(measured.nm.front(), measured.nm.back()), 1) + " nm)";
        return r;
    }
    r = Calibrate(measured, lamp, options);
    if (r.ok()) {
        r.response->lamp = name;
        r.response->kelvin = 0.0;
        r.response->takenMs = takenMs;
    }
    return r;
}

CorrectionResult ApplyResponse(const Spectrum& measured, const StoredResponse& response, double scaleToleranceNm)
{
    CorrectionResult r;
    if (*SpectrumShapeError(measured)) {
        r.error = SpectrumShapeError(measured);
        return r;
    }
    const std::size_t n = measured.size();
    // Both vectors are indexed by the strip's columns below, so their lengths must match exactly.
    if (response.value.size() != n || response.usable.size() != n) {
        r.error = "the response was calibrated for " + IntToStr(static_cast<std::int64_t>(response.value.size())) +
                  " columns, the strip has " + IntToStr(static_cast<std::int64_t>(n)) +
                  ": calibrate the response again";
        return r;
    }
    // Comparing end with end also catches a strip that now runs the other way: 400 to 700 nm
    // against 700 to 400 nm differs by 300 nm at the front. A wavelength that is not a number
    // fails as well.
    if (!(std::fabs(measured.nm.front() - response.firstNm) <= scaleToleranceNm) ||
        !(std::fabs(measured.nm.back() - response.lastNm) <= scaleToleranceNm)) {
        r.error = "the wavelength scale has changed since the response was calibrated (" +
                  FormatFixed(response.firstNm, 1) + "–" + FormatFixed(response.lastNm, 1) + " nm then, " +
                  FormatFixed(measured.nm.front(), 1) + "–" + FormatFixed(measured.nm.back(), 1) +
                  " nm now): calibrate the response again";
        return r;
    }
    Spectrum& out = r.spectrum;
    out.nm = measured.nm;
    out.value.assign(n, 0.0);
    out.usable.assign(n, false);
    double top = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double m = measured.value[k];
        const double q = response.value[k];
        // The test on q guards the division even if a column is flagged usable with a response of
        // 0.
        if (!response.usable[k] || !measured.isUsable(k) || !std::isfinite(m) || !(q > 0.0))
            continue;
        out.value[k] = m / q;
        out.usable[k] = true;
        top = std::max(top, out.value[k]);
    }
    if (!(top > 0.0)) {
        r.error = "the corrected spectrum holds no light";
        // Drops the partly filled spectrum, so that a refusal carries only its reason.
        out = Spectrum{};
        return r;
    }
    // Gaps stay at 0. With a largest value of 120, a column at 30 becomes 25 %.
    for (std::size_t k = 0; k < n; ++k)
        if (out.usable[k])
            out.value[k] *= 100.0 / top;
    r.ok = true;
    return r;
}

}  // namespace valmo::light
