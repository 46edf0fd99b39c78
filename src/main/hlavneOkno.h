#pragma once
// The main window: menus, the spectrum graph, the history waterfall, the strip
// preview and the status bar. It receives MSG_MAIN_VIEW and creates the tool
// windows once it has been shown.
#include "graph.h"
#include "analysis/spectrumpeaks.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>

namespace Ui {
class Thlokno;
}
class QAction;
class Tcalokno;
class Tkmokno;
class TkamLivef;
class Tttotalokno;
class TPeaksWindow;
class TTimeSeriesWindow;

// Index of the temperature sensor found at start; -1 or lower: none.
extern int TemperatureSensor;
// The temperature shown in the Help menu's caption.
extern double SmoothedTemperature;

class Thlokno : public QMainWindow {
    Q_OBJECT

public:
    explicit Thlokno(QWidget* parent = nullptr);
    ~Thlokno() override;

    // true until the tool windows have been created.
    bool FirstShow = true;

    // The status bar's simple text; `repaintNow` repaints the bar at once.
    QString StatusText() const;
    void SetStatusText(const QString& text, bool repaintNow = false);

    // Graph geometry and the window layout around it; draws nothing.
    void ArrangeGraph();
    // Redraws the graph with readouts and peak overlay, then adds a history line.
    void RedrawGraph();
    // Appends SpectrumColumns to the waterfall and the history store (not while frozen).
    void AddHistoryLine();
    // While frozen: shows history line HistoryIndex in the graph.
    void ShowHistoryLine();
    // The deferred creation of the four tool windows (queued by the first show).
    void CreateToolWindows();

    // Creating the tool windows on the first show can be switched off (tests).
    static bool CreateToolWindowsOnShow;

public slots:
    // Menu commands (published names).
    void closemnClick();
    void freezemnClick();  // inverts freezemn, then applies the new state
    void MenuItem12Click();
    void MenuItem8Click();
    void MenuItem10Click();
    void MenuItem9Click();
    void MenuItem16Click();
    void MenuItem17Click();
    void relativemnClick();
    void currtorelativeClick();
    void MenuItem22Click();
    void agressivefiltermnClick();
    void colourfiltwmnClick();
    void MenuItem29Click();
    void MenuItem30Click();
    void MenuItem32Click();
    void blackgraphmnClick();
    void whitegrafmnClick();
    void defaultgracmnClick();
    void DoubleMNClick();
    void vzoominmnClick();
    void vzoomoutmnClick();
    void ShowMousePosMNClick();
    void showtotalClick();
    // The Peaks window (Measurement menu, key T) and File > Open image.
    void peakswindowmnClick();
    void openimagemnClick();
    // Shows an image file's spectrum as a frozen frame; false with an error shown.
    bool OpenImage(const QString& fileName);
    void connectcammnClick();
    void MenuItem2Click();
    void MenuItem4Click();
    void showcameralivemnClick();
    void previewstripmnClick();
    void aboutmnClick();
    void showcpumnClick();
    void Timer1Timer();

    // File menu exports (export.cpp).
    void saveimgmnClick();
    void savetxtmnClick();
    void graphtoclipmnClick();
    // Writes the spectrum on show as a tab-separated text file.
    void SaveSpectrumText(const QString& fileName);
    // File > "Save spectrum as CSV…" and Measurement > "Time series…"
    // (hlavneOknoMeasure.cpp).
    void savecsvmnClick();
    // Writes the spectrum on show as a self-describing CSV file.
    void SaveSpectrumCsv(const QString& fileName);
    void timeseriesmnClick();
    // Created when first asked for.
    TTimeSeriesWindow* TimeSeriesWindow();
    // The wavelength under the graph's cursor; none without a cursor.
    std::optional<double> CursorNm() const;
    // Saved configurations and help commands (savedconfigs.cpp).
    void MenuItem24Click();
    void MenuItem35Click();
    void MenuItem33Click();
    void MenuItem34Click();
    void SavedConfigurationClick();

    // Keyboard: virtual key codes (38 up, 40 down, 37 left, 39 right,
    // 107/187 plus, 109/189 minus) and typed characters.
    void FormKeyDown(int key);
    void FormKeyPress(QChar key);

    // Mouse on the graph, in control coordinates.
    void GrafIMClick(QPoint pos);
    // Right button on or near a peak: "Add to calibration…".
    void GrafIMRightClick(QPoint pos, QPoint globalPos);
    void GrafIMMouseMove(int x, int y);
    void GrafIMMouseLeave();
    void GrafIMMouseWheelDown();
    void GrafIMMouseWheelUp();
    void measspgbClick();
    void FormMouseMove();
    void FormResize();
    void FormChangeBounds();

    // History image, bevel and button.
    void fallIMGClick(int y);
    void fallIMGDblClick();
    void fallIMGMouseWheelDown();
    void fallIMGMouseWheelUp();
    void histbevelMouseWheelDown();
    void histbevelMouseWheelUp();
    void histlaClick();

    // Measurement modes (hlavneOknoMeasure.cpp).
    void ratioViewClick(QAction* item);
    void storedarkmnClick();
    void subtractdarkmnClick();
    void savedarkmnClick();
    void AverageChosen(int frames);
    void DemoSceneChanged();
    // The measurement items as the shared settings have them.
    void SyncMeasureMenus();

signals:
    // After each ArrangeGraph and RedrawGraph (for observers such as tests).
    void graphArranged();
    void graphRedrawn();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void MainViewMessage(std::intptr_t code);
    void FreezeChanged();
    void ZoomChanged();
    // The zoom item's caption from VerticalZoom.
    void ShowZoomCaption();
    void FillReference(int wave);
    void ToggleItem(QAction* item);
    void MoveTotaliser();
    void ApplyAnchors();
    valmo::GraphScene MakeScene() const;
    // The graph and the peak overlay, without readouts or history.
    void PaintGraph(const valmo::GraphScene& scene);
    int BitmapX(int controlX) const;
    void SetUpMeasureMenus();
    bool RatioViewShown() const;
    // The ratio view's peaks: its absorption bands (transmittance minima,
    // absorbance maxima) and the curve the overlay places their lines on.
    const std::vector<valmo::SpectrumPeak>& RatioPeaks(const valmo::GraphScene& scene);

    std::unique_ptr<Ui::Thlokno> ui;
    QTimer Timer1;

    // Geometry left by the last layout; a larger window stretches the graph
    // and moves the lower group boxes down from there.
    struct Arranged {
        QSize central;
        QRect measspgb, grafIM, fallgb, livegb;
    } arranged_;
    bool arranging_ = false;

    std::unique_ptr<Tcalokno> calibrationWindow_;
    std::unique_ptr<Tkmokno> cameraWindow_;
    std::unique_ptr<TkamLivef> liveWindow_;
    std::unique_ptr<Tttotalokno> totaliserWindow_;
    // Created when first asked for.
    TPeaksWindow* PeaksWindow();
    std::unique_ptr<TPeaksWindow> peaksWindow_;
    valmo::PeakFinder peakFinder_;
    // Redraws the graph bitmap where it can have changed.
    valmo::GraphPainter graphPainter_;

    // hlavneOknoMeasure.cpp
    void ConnectMeasureMenus();
    // The time series records T or A in the ratio views.
    void SyncSeriesValue();
    std::unique_ptr<TTimeSeriesWindow> timeSeriesWindow_;
    // When the reference wave was last filled.
    std::optional<QDateTime> referenceTaken_;
    // Transmittance and absorbance of the spectrum on show, the ratio
    // view's curve on the intensity scale and its bands.
    mutable xdata transmittance_;
    mutable xdata absorbance_;
    xdata ratioOverlay_;
    std::vector<valmo::SpectrumPeak> ratioPeaks_;
};
