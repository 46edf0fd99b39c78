#pragma once
// The calibration window: the table of calibration points (strip pixel and
// the wavelength known to fall there), the "Generate" button that turns them
// into the calibration curve, and the plot of that curve with a readout of
// the column and wavelength under the mouse.
#include "calibration/curve.h"
#include "calibration/lines.h"

#include <QImage>
#include <QLabel>
#include <QMainWindow>

#include <memory>
#include <vector>

class QTableWidget;
class QStatusBar;

namespace Ui {
class Tcalokno;
}

// The curve panel: a panel with a caption that keeps the last plot drawn on
// it and paints it again whenever the panel repaints.
class CalCurvePanel : public QLabel {
    Q_OBJECT
public:
    explicit CalCurvePanel(QWidget* parent = nullptr);

    const QImage& plot() const { return plot_; }
    QImage& plot() { return plot_; }
    // Asks for a repaint after the plot has changed.
    void changed() { update(); }

signals:
    void mouseMoved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage plot_;
};

class Tcalokno : public QMainWindow {
    Q_OBJECT
public:
    // The grid never holds more rows than this, header row included.
    static constexpr int MaxGridRows = 50;

    explicit Tcalokno(QWidget* parent = nullptr);
    ~Tcalokno() override;

    // The grid's points, rows 1.. as text.
    std::vector<CalTableRow> GridRows() const;
    // Replaces the grid's points with `rows` (the header row stays).
    void SetGridRows(const std::vector<CalTableRow>& rows);
    // Appends a point after the last filled row (taking an empty row when
    // there is one) and generates the curve with the current mode.
    void AddPointAndGenerate(const QString& pixel, const QString& nm);
    // "Add to calibration…" for a peak of the graph at a fractional column,
    // read as `nm` on the current scale: asks for its wavelength and, when
    // given, adds the point (whole columns outside the least-squares mode),
    // generates and shows the window. False when cancelled.
    bool AddPeakToCalibration(QWidget* parent, double column, double nm);
    // True while the grid still shows the sample points as a hint.
    bool ShowsSampleHint() const { return sampleHint_; }

public slots:
    // "Generate": generates the curve from the grid and plots it.
    void generateBTClick();
    // Table menu: "Insert row", "Delete row", "Plot Calibration Curve".
    void MenuItem3Click();
    void MenuItem2Click();
    void PlotCcurvemnClick();
    // File menu "&Close": hides the window.
    void closemnClick();
    // The readout of the column and wavelength under the mouse.
    void curvpanMouseMove(int X, int Y);
    // After the insertion of `row`: keeps the grid within MaxGridRows rows
    // by taking that row back again.
    void nmsgColRowInserted(int row);
    // Table menu "Identify lamp lines": matches the peaks of the current
    // spectrum to the lamp's lines from the current scale, puts them into
    // the grid (asking before replacing points) and fits them.
    void IdentifyLampLines(valmo::Lamp lamp);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // Inserts a row of two cells at `row` (1..rowCount) and applies the row limit.
    void InsertGridRow(int row, const QString& pixel, const QString& nm);
    void StyleHeaderRow();
    void FillMissingItems(int first, int last);
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    // Fits the window around the curve panel.
    void FitToPanel();
    // Shows or hides the residual column and the RMS line for the mode.
    void UpdateFitView();
    // Writes the residuals of the last least-squares generation.
    void ShowResiduals(const CalibrationResult& result);
    void ClearResiduals();
    // After a successful generation with the curve not in use: offers to use it.
    void OfferCurveUse();
    void DropSampleHint();

    std::unique_ptr<Ui::Tcalokno> ui;
    bool centred_ = false;
    bool sampleHint_ = false;
    bool writingResiduals_ = false;
};
