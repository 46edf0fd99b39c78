#pragma once
// The Peaks window: a live table of the peaks of the spectrum on show (the
// browsed history line while frozen), their detection settings, and a copy
// of the table as CSV. The main window feeds it after every redraw.
#include "analysis/spectrumpeaks.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace Ui {
class TPeaksWindow;
}

class TPeaksWindow : public QWidget {
    Q_OBJECT

public:
    explicit TPeaksWindow(QWidget* parent = nullptr);
    ~TPeaksWindow() override;

    // Refills the table, keeping the chosen sort.
    void ShowPeaks(const std::vector<valmo::SpectrumPeak>& peaks);
    // Takes PeakSettings and PeaksWindowState (after a configuration was
    // read): the settings, the sort, the geometry, and shows the window when
    // the state says so (it never hides an open one).
    void ApplyState();
    // The peaks on show as CSV text.
    QString CsvText() const;

public slots:
    void copycsvbtnClick();

signals:
    // The user changed a detection setting (PeakSettings holds it).
    void settingsChanged();

protected:
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void SettingsEdited();
    void RecordGeometry();

    std::unique_ptr<Ui::TPeaksWindow> ui;
    std::vector<valmo::SpectrumPeak> peaks_;
    bool applying_ = false;
};
