// The calibration grid -> curve -> plot -> save -> load. The plot must draw
// whatever the curve holds; a saved curve must load back as it was (to the
// micro-nanometre it is stored in).
#include "calibration/calplot.h"
#include "calibration/curve.h"
#include "config/config.h"
#include "fuzz_support.h"
#include "shared/konstatyapremenne.h"

#include <QGuiApplication>
#include <QImage>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);  // fonts for the plot's texts
    // Loading the font database takes seconds; done here, not in a run.
    QImage image;
    valmo::DrawCalPlot(image, valmo::CalPlotData{0, CalCurve, CalPixels, 0}, QColor(0xEF, 0xEF, 0xEF));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 14)
        return 0;
    fuzz::Input in(data, size);
    const int lowNm = in.I16();
    const int highNm = in.I16();
    // Mostly narrow strips, which keep the runs quick; sometimes up to and
    // past the table's 3000 columns.
    const bool wide = in.Bool();
    const int width = wide ? in.U16() % 3100 : in.Byte();
    const bool smooth = in.Bool();
    const bool plot = in.Bool();
    // The grid: rows of "pixel<TAB>nm" separated by line feeds.
    std::vector<CalTableRow> rows;
    while (!in.Empty() && rows.size() < 60) {
        const std::string line = in.Text('\n');
        const auto tab = line.find('\t');
        rows.push_back({QString::fromUtf8(line.substr(0, tab).c_str()),
                        tab == std::string::npos ? QString() : QString::fromUtf8(line.substr(tab + 1).c_str())});
    }

    const CalibrationResult result = GenerateCalibration(rows, lowNm, highNm, width, smooth);
    FUZZ_CHECK(CalCurve.size() >= 3003, "");
    FUZZ_CHECK(CalPointCount >= 0 && CalPointCount < std::int32_t(CalPixelsSize), "");

    if (plot) {
        QImage image;
        const valmo::CalPlotData plotData{width, CalCurve, CalPixels, CalPointCount};
        valmo::DrawCalPlot(image, plotData, QColor(0xEF, 0xEF, 0xEF));
        FUZZ_CHECK(image.size() == valmo::CalPlotPanelSize(plotData), "");
    }
    if (result.outcome != CalibrationOutcome::Generated || CalCurve[0] == 0.0)
        return 0;

    ConfigValues v;
    v.Width = std::max(width, 1);
    v.StripWidth = width;
    v.CalTable = result.rows;
    v.CalCurve = CalCurve;
    IniDocument doc;
    WriteConfigValues(doc, v);
    IniDocument back;
    back.parse(doc.serialize());
    ConfigValues loaded;
    ConfigResult r;
    ReadConfigValues(back, loaded, r, 3100);
    FUZZ_CHECK(r.calibrationRead, "");
    // The reader fills the program's 3003 entries at most (a wider strip is
    // read in part, with a warning).
    const int readable = std::min(width, 3002);
    FUZZ_CHECK(width <= 3002 || !r.warnings.isEmpty(), std::to_string(width));
    for (int i = 0; i <= readable; ++i) {
        const double want = CalCurve[std::size_t(i)];
        const double got = loaded.CalCurve[std::size_t(i)];
        FUZZ_CHECK(std::fabs(want - got) <= 1e-6 * std::max(1.0, std::fabs(want)), std::to_string(i));
    }
    return 0;
}
