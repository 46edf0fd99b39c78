#pragma once
// The plot of the time-series window: value against seconds, one polyline,
// gaps where a value is missing.
#include "series/series.h"

#include <QWidget>

class TSeriesPlot : public QWidget {
    Q_OBJECT
public:
    explicit TSeriesPlot(QWidget* parent = nullptr);

    // The points to draw; the store must outlive the plot or be replaced.
    void SetPoints(const std::vector<valmo::SeriesPoint>* points);
    void SetValueName(const QString& name);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const std::vector<valmo::SeriesPoint>* points_ = nullptr;
    QString valueName_;
};
