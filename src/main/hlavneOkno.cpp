#include "hlavneOkno.h"

#include "ui_hlavneOkno.h"

#include "analysis/bands.h"
#include "measure/measure.h"

#include "history.h"
#include "layout.h"
#include "peakoverlay.h"
#include "peakswindow.h"
#include "shared/format.h"
#include "camera/wavecolour.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

using namespace valmo;

int TemperatureSensor = -1;
double SmoothedTemperature = 0.0;

bool Thlokno::CreateToolWindowsOnShow = true;

namespace {

// Geometry of a control inside a group box, in the box's client coordinates.
QRect ClientRect(const QWidget* w)
{
    // The caption height is taken off y, since the layout counts from below the caption: with a
    // caption 17 high, y = 20 becomes 3. SetClientRect adds it back.
    return w->geometry().translated(0, -GroupCaptionHeight);
}

void SetClientRect(QWidget* w, const QRect& r)
{
    w->setGeometry(r.translated(0, GroupCaptionHeight));
}

QString Zoom()
{
    return QString::fromStdString(FormatGeneral(VerticalZoom));
}

// Copies a history line into the live spectrum, keeping the spectrum's size
// (the frame handler relies on it).
void CopyLine(const xdata& line, xdata& target)
{
    // Read first, because assign changes the size. A shorter line is padded with default columns
    // and a longer one cut off: for a target of 640, a line of 600 gets 40 added.
    const std::size_t size = target.size();
    target.assign(line.begin(), line.end());
    target.resize(size);
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation, showing, closing

// ---------------------------------------------------------------------------
// Messages and events

QString Thlokno::StatusText() const
{
    return ui->StstBar->currentMessage();
}

// The message has no timeout and stays until another replaces it. The immediate repaint serves
// callers that keep the event loop from running, as CreateToolWindows does.
void Thlokno::SetStatusText(const QString& text, bool repaintNow)
{
    ui->StstBar->showMessage(text);
    if (repaintNow)
        ui->StstBar->repaint();
}

// ---------------------------------------------------------------------------
// Graph

void Thlokno::ArrangeGraph()
{
    // Stays set until the resize below is done, so that ApplyAnchors does not move the boxes in
    // the middle of a layout.
    arranging_ = true;
    setUpdatesEnabled(false);
    const bool doubleSize = IsChecked(ui->DoubleMN);
    const GraphGeometry g =
        ComputeGraphGeometry(StripWidth, VerticalZoom, doubleSize, IsChecked(ui->relativemn));
    VerticalZoom = g.zoom;
    GraphBaseline = g.baseline;

    MainLayoutInput in;
    in.graph = g;
    in.doubleSize = doubleSize;
    // isHidden is false for a box whose window has merely not been shown yet; isVisible would be
    // false there too and count the box as absent.
    in.liveVisible = !ui->livegb->isHidden();
    in.measspgb = ui->measspgb->geometry();
    in.grafIM = ClientRect(ui->GrafIM);
    in.fallgb = ui->fallgb->geometry();
    in.livegb = ui->livegb->geometry();
    in.stripIMG = ClientRect(ui->stripIMG);
    in.statusHeight = ui->StstBar->height();
    const MainLayout out = ComputeMainLayout(in);

    ui->measspgb->setGeometry(out.measspgb);
    SetClientRect(ui->GrafIM, out.grafIM);
    ui->GrafIM->setBitmapSize(g.width, g.height);
    ui->fallgb->setGeometry(out.fallgb);
    ui->livegb->setGeometry(out.livegb);

    // The reference ApplyAnchors measures from: the central widget's size without the status bar.
    // It must belong to the same layout as the box geometries stored below.
    arranged_.central = QSize(out.clientWidth, out.clientHeight - in.statusHeight);
    arranged_.measspgb = ui->measspgb->geometry();
    arranged_.grafIM = ui->GrafIM->geometry();
    arranged_.fallgb = ui->fallgb->geometry();
    arranged_.livegb = ui->livegb->geometry();

    // A menu bar can wrap onto more lines in a narrow window, so its height is asked for the new
    // width; when that gives nothing usable, the size hint serves.
    int menuHeight = ui->HlavneMenu->heightForWidth(out.clientWidth);
    if (menuHeight <= 0)
        menuHeight = ui->HlavneMenu->sizeHint().height();
    resize(out.clientWidth, out.clientHeight + menuHeight);
    arranging_ = false;
    // The resized bitmap shows the current spectrum at once instead of
    // staying black until the next frame; readouts and history wait for it.
    PaintGraph(MakeScene());
    setUpdatesEnabled(true);
    update();
    emit graphArranged();
}

void Thlokno::ApplyAnchors()
{
    // A hidden window's central widget has no laid-out size yet; its resize
    // on showing brings the anchors up to date.
    if (arranging_ || !isVisible())
        return;
    // The graph's box and image follow all four window edges; the lower boxes
    // keep their distance from the bottom edge.
    const QSize now = ui->centralwidget->size();
    // The differences are taken from the last layout, not from the current geometry, so repeated
    // resizes do not add up. From 760 x 567 to 860 x 617, dw is 100 and dh is 50: the graph grows
    // by both, the lower boxes move down by 50.
    const int dw = now.width() - arranged_.central.width();
    const int dh = now.height() - arranged_.central.height();
    ui->measspgb->setGeometry(arranged_.measspgb.adjusted(0, 0, dw, dh));
    ui->GrafIM->setGeometry(arranged_.grafIM.adjusted(0, 0, dw, dh));
    ui->fallgb->setGeometry(arranged_.fallgb.translated(0, dh));
    ui->livegb->setGeometry(arranged_.livegb.translated(0, dh));
}

// The scene holds pointers to the global spectra and to this window's ratio curves, so it is for
// immediate use: changing that data changes what it draws. The switches and cursor values are
// copied.
GraphScene Thlokno::MakeScene() const
{
    GraphScene s;
    // The first checked item wins: the relative view takes precedence over the ratio views, and
    // Double counts only when none of the other three is checked.
    if (IsChecked(ui->relativemn))
        s.variant = GraphVariant::Relative;
    else if (IsChecked(ui->transmittancemn))
        s.variant = GraphVariant::Transmittance;
    else if (IsChecked(ui->absorbancemn))
        s.variant = GraphVariant::Absorbance;
    else if (IsChecked(ui->DoubleMN))
        s.variant = GraphVariant::Double;
    if (IsRatioVariant(s.variant)) {
        ComputeRatios(SpectrumColumns, StripWidth, transmittance_, absorbance_);
        s.ratio = s.variant == GraphVariant::Transmittance ? &transmittance_ : &absorbance_;
    }
    s.n = StripWidth;
    s.columns = &SpectrumColumns;
    s.relative = &RelativeColumns;
    s.reference = &ReferenceWave;
    s.columnToNm = static_cast<double (*)(int)>(&ColumnToNm);
    s.colourOf = &SpectrumColour;
    s.left = GraphLeft;
    s.baseline = GraphBaseline;
    s.zoom = VerticalZoom;
    s.background = GraphBackground;
    s.whiteBackground = IsChecked(ui->whitegrafmn);
    s.colourizeWave = ColourizeWave;
    s.grid = IsChecked(ui->graphlinesmn);
    s.curves.mean = IsChecked(ui->showmeanmn);
    s.curves.reference = IsChecked(ui->showreferencemn);
    s.curves.blue = IsChecked(ui->showbluemn);
    s.curves.green = IsChecked(ui->showgreenmn);
    s.curves.red = IsChecked(ui->showredmn);
    s.curves.max = IsChecked(ui->showmaxmn);
    s.curves.filtered = IsChecked(ui->showfilteredmn);
    s.cursorX = CursorX;
    s.cursorWave = CursorWave;
    s.mouseX = MouseX;
    return s;
}

void Thlokno::RedrawGraph()
{
    QImage& bitmap = ui->GrafIM->bitmap();
    // Must come before MakeScene, which copies CursorX into the scene.
    CursorX = ClampCursor(CursorX, bitmap.width(), GraphLeft);
    // Set only when the count changes: a new tip is an event on every frame,
    // and comparing the text as characters costs no string.
    char tip[40];
    const std::string_view prefix = " Total pixels : ";
    std::memcpy(tip, prefix.data(), prefix.size());
    // The prefix takes 16 of the 40 characters and leaves 24; a 64-bit integer needs at most 20,
    // so to_chars does not run out of room.
    const auto end = std::to_chars(tip + prefix.size(), tip + sizeof tip, PixelCount).ptr;
    const QLatin1StringView pixelsTip(tip, end - tip);
    if (ui->livegb->toolTip() != pixelsTip)
        ui->livegb->setToolTip(pixelsTip.toString());

    const GraphScene scene = MakeScene();
    PaintGraph(scene);
    const GraphReadout readout = GraphReadouts(scene);
    if (readout.cursorTextSet)
        CursorStatusText = readout.cursorText;
    if (readout.statusSet)
        SetStatusText(readout.status);
    AddHistoryLine();
    emit graphRedrawn();
}

void Thlokno::PaintGraph(const GraphScene& scene)
{
    QImage& bitmap = ui->GrafIM->bitmap();
    graphPainter_.draw(bitmap, scene);
    // The peaks, once for the overlay and the Peaks window. Without the peak
    // wave (detection off) only fine mode has something to search.
    const bool detecting = IsChecked(ui->peakdetectmn);
    const bool overlayShown = detecting && !IsChecked(ui->DoubleMN);
    const bool tableShown = peaksWindow_ && peaksWindow_->isVisible();
    // Stays null when no search is needed. An overlay on show takes one of the two branches below,
    // so it always has a list; the table gets an empty one in place of null.
    const std::vector<SpectrumPeak>* peaks = nullptr;
    const bool ratio = IsRatioVariant(scene.variant);
    if (ratio && (overlayShown || tableShown))
        peaks = &RatioPeaks(scene);
    else if (overlayShown || (tableShown && (detecting || PeakSettings.Fine)))
        peaks = &peakFinder_.Find(CurrentPeakInput());
    if (tableShown)
        peaksWindow_->ShowPeaks(peaks ? *peaks : std::vector<SpectrumPeak>{});
    QRect overlaid;
    if (overlayShown) {
        PeakOverlay overlay;
        overlay.peaks = peaks;
        overlay.columns = ratio ? &ratioOverlay_ : &SpectrumColumns;
        overlay.n = StripWidth;
        overlay.left = GraphLeft;
        overlay.baseline = GraphBaseline;
        overlay.zoom = VerticalZoom;
        overlay.colourizeWave = ColourizeWave;
        overlay.showPeakWave = ShowPeakWave && !ratio;
        overlay.columnToNm = scene.columnToNm;
        overlaid = DrawPeakOverlay(bitmap, overlay);
    }
    ui->GrafIM->changed(graphPainter_.finish(bitmap, overlaid));
}

int Thlokno::BitmapX(int controlX) const
{
    // A stretched image shows its bitmap scaled: map back to bitmap pixels.
    const int controlWidth = ui->GrafIM->width();
    const int bitmapWidth = ui->GrafIM->bitmap().width();
    if (controlWidth <= 0 || controlWidth == bitmapWidth)
        return controlX;
    // Multiplying in 64 bits before dividing avoids overflow and keeps the precision: x = 500 on a
    // control 1000 wide with a bitmap 700 wide gives 350.
    return static_cast<int>(static_cast<std::int64_t>(controlX) * bitmapWidth / controlWidth);
}

// ---------------------------------------------------------------------------
// History

void Thlokno::AddHistoryLine()
{
    if (IsChecked(ui->freezemn))
        return;
    AddWaterfallRow(ui->fallIMG->bitmap(), SpectrumColumns, StripWidth);
    ui->fallIMG->changed();
    PushHistoryLine(HistoryLines, SpectrumColumns);
}

void Thlokno::ShowHistoryLine()
{
    if (!IsChecked(ui->freezemn))
        return;
    // The index may arrive out of range: a wheel step past an end gives -1 or 50, and a click
    // passes its raw y. Storing the clamped value keeps further steps from piling up beyond the
    // end.
    HistoryIndex = ClampHistoryIndex(HistoryIndex);
    CopyLine(HistoryLines[static_cast<std::size_t>(HistoryIndex)], SpectrumColumns);
    ui->Histla->setText(QString::fromStdString(IntToStr(HistoryIndex + 1)));
    RedrawGraph();
    ui->histbevel->move(ui->histbevel->x(), ui->fallIMG->y() + HistoryIndex - 1);
}

void Thlokno::freezemnClick()
{
    ui->freezemn->setChecked(!ui->freezemn->isChecked());
    FreezeChanged();
}

void Thlokno::FreezeChanged()
{
    const bool frozen = ui->freezemn->isChecked();
    // setChecked emits no clicked signal, so this does not lead back into histlaClick.
    ui->Histla->setChecked(frozen);
    if (frozen) {
        ui->measspgb->setTitle(QStringLiteral(" Me&asured Spectra - Frozen! "));
        HistoryIndex = 0;
        ui->histbevel->resize(ui->fallIMG->width() + 6, ui->histbevel->height());
        ui->histbevel->show();
        ui->histbevel->raise();
        ShowHistoryLine();
    } else {
        CopyLine(HistoryLines[0], SpectrumColumns);
        ui->measspgb->setTitle(QStringLiteral(" Me&asured Spectra - live "));
        ui->histbevel->hide();
        ui->Histla->setText(QStringLiteral("&Live"));
    }
}

void Thlokno::histlaClick()
{
    freezemnClick();
}

void Thlokno::fallIMGClick(int y)
{
    HistoryIndex = y;
    ShowHistoryLine();
}

void Thlokno::fallIMGDblClick() {}

void Thlokno::fallIMGMouseWheelDown()
{
    ++HistoryIndex;
    ShowHistoryLine();
}

void Thlokno::fallIMGMouseWheelUp()
{
    --HistoryIndex;
    ShowHistoryLine();
}

void Thlokno::histbevelMouseWheelDown()
{
    fallIMGMouseWheelDown();
}

void Thlokno::histbevelMouseWheelUp()
{
    fallIMGMouseWheelUp();
}

void Thlokno::ZoomChanged()
{
    SetStatusText(QStringLiteral(" Vertical Zoom: ") + Zoom());
    ShowZoomCaption();
    ArrangeGraph();
}

void Thlokno::ShowZoomCaption()
{
    ui->vertzlevelmn->setText(QStringLiteral("Zoom : ") + Zoom() + QStringLiteral(" / 1"));
}

TPeaksWindow* Thlokno::PeaksWindow()
{
    if (!peaksWindow_) {
        peaksWindow_ = std::make_unique<TPeaksWindow>();
        peaksWindow_->setAttribute(Qt::WA_QuitOnClose, false);
        connect(peaksWindow_.get(), &TPeaksWindow::settingsChanged, this, [this] {
            if (IsChecked(ui->freezemn))
                RedrawGraph();
        });
    }
    return peaksWindow_.get();
}

bool Thlokno::RatioViewShown() const
{
    return IsChecked(ui->transmittancemn) || IsChecked(ui->absorbancemn);
}

// Both ratio views search the absorbance's Max channel, since a minimum of transmittance is a
// maximum of absorbance. The returned reference is to a member that the next call overwrites.
const std::vector<SpectrumPeak>& Thlokno::RatioPeaks(const GraphScene& scene)
{
    ratioPeaks_.clear();
    const int n = std::min<int>(scene.n, static_cast<int>(absorbance_.size()));
    std::vector<double> curve(static_cast<std::size_t>(std::max(n, 0)));
    for (int k = 0; k < n; ++k)
        curve[static_cast<std::size_t>(k)] = absorbance_[static_cast<std::size_t>(k)][Max];
    // The overlay's lines start on the curve on show, on the intensity scale.
    const double toLevels = 255.0 / RatioFullScale(scene.variant);
    // Holds one column more than scene.n; it stays at zero, as do columns the ratio curve does not
    // reach.
    ratioOverlay_.assign(static_cast<std::size_t>(std::max(scene.n, 0)) + 1, TSpectrumColumn{});
    if (scene.ratio) {
        for (int k = 0; k < n && k < static_cast<int>(scene.ratio->size()); ++k)
            for (std::size_t w = 0; w < 7; ++w) {
                // NaN becomes 0, the bottom of the scale. With a full scale of 1.5 the factor is
                // 170, so a ratio of 0.75 lands at 127.5.
                const double v = (*scene.ratio)[static_cast<std::size_t>(k)][w];
                ratioOverlay_[static_cast<std::size_t>(k)][w] = std::isnan(v) ? 0.0 : v * toLevels;
            }
    }
    for (const AbsorptionBand& band : FindAbsorptionBands(curve)) {
        SpectrumPeak p;
        p.column = band.column;
        p.nm = InterpolatedNm(band.column, scene.columnToNm);
        p.fwhmColumns = band.fwhm;
        p.height = band.height;
        p.top = band.top;
        ratioPeaks_.push_back(p);
    }
    std::sort(ratioPeaks_.begin(), ratioPeaks_.end(),
              [](const SpectrumPeak& a, const SpectrumPeak& b) { return a.column < b.column; });
    return ratioPeaks_;
}
