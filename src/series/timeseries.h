#pragma once
// The time-series window: the value of a band of the live spectrum against
// time, with start, stop and export as "seconds,value" CSV. It samples the
// camera's frames itself, so it goes on while the main graph is frozen.
#include "series/series.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TTimeSeriesWindow;
}
namespace valmo {
class LiveSpectrumFeed;
}

class TTimeSeriesWindow : public QWidget {
    Q_OBJECT

public:
    explicit TTimeSeriesWindow(QWidget* parent = nullptr);
    ~TTimeSeriesWindow() override;

    // The wavelength under the graph's cursor; none without a cursor.
    void SetCursorSource(std::function<std::optional<double>()> source);
    // What is recorded per column (the intensity unless replaced) and its
    // name in the plot.
    void SetValueSource(valmo::ColumnValue value, const QString& name);
    // Asks for the export file: the proposed name in, the chosen path out
    // (empty: cancelled).
    void SetFileNameAsker(std::function<QString(const QString& proposed)> ask);

    // One live spectrum: columns 0..columns-1 of `live`, wavelengths by
    // ColumnToNm.
    void TakeLiveSpectrum(const xdata& live, int columns);

    const valmo::SeriesRecorder& Recorder() const { return recorder_; }

public slots:
    void startbtnClick();
    void stopbtnClick();
    void exportbtnClick();
    void cursorbtnClick();

private:
    void ShowState();

    std::unique_ptr<Ui::TTimeSeriesWindow> ui;
    valmo::SeriesRecorder recorder_;
    std::unique_ptr<valmo::LiveSpectrumFeed> feed_;
    std::function<std::optional<double>()> cursorNm_;
    valmo::ColumnValue value_ = valmo::IntensityValue();
    QString valueName_ = QStringLiteral("intensity");
    std::function<QString(const QString&)> askFileName_;
    double lastValue_ = 0.0;
};
