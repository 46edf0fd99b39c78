// Main window: the Measurement, View, Camera and Help menus.
#include "hlavneOkno.h"

#include "ui_hlavneOkno.h"

#include "measure/measure.h"
#include "peakswindow.h"
#include "camera/stillframe.h"
#include "shared/dialogs.h"
#include "shared/format.h"
#include "shared/messages.h"
#include "shared/rounding.h"
#include "sysinfo/sysinfo.h"
#include "webpage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

using namespace valmo;

// ---------------------------------------------------------------------------
// Measurement menu

void Thlokno::FillReference(int wave)
{
    // In the relative view the reference is taken from the relative columns, otherwise from the
    // measured spectrum.
    const xdata& source = IsChecked(ui->relativemn) ? RelativeColumns : SpectrumColumns;
    // The smallest of the three sizes bounds the loop. A negative strip width counts as 0 and
    // copies nothing.
    const std::size_t count = std::min({static_cast<std::size_t>(std::max(StripWidth, 0)), source.size(),
                                        ReferenceWave.size()});
    // Only the channel chosen by wave is kept, rounded to a whole number: 12.6 becomes 13. Entries
    // beyond count keep their old values.
    for (std::size_t k = 0; k < count; ++k)
        ReferenceWave[k] = static_cast<double>(Round64(source[k][static_cast<std::size_t>(wave)]));
    // This time also marks ReferenceWave as filled: the CSV export uses the wave only when the
    // time is set.
    referenceTaken_ = QDateTime::currentDateTime();
    // The ratio views keep the channels in full precision.
    StoreReference(source, StripWidth);
    ui->showreferencemn->setChecked(true);
}

void Thlokno::MenuItem12Click()
{
    FillReference(Filtered);
}

void Thlokno::MenuItem8Click()
{
    FillReference(Max);
}

void Thlokno::MenuItem10Click()
{
    FillReference(Mean);
}

void Thlokno::MenuItem9Click()
{
    CursorWave = Filtered;
}

void Thlokno::MenuItem16Click()
{
    CursorWave = Max;
}

void Thlokno::MenuItem17Click()
{
    CursorWave = Mean;
}

void Thlokno::relativemnClick()
{
    // Relative, transmittance and absorbance exclude one another, and double size is not available
    // in any of them. ratioViewClick keeps the same rule from the other side.
    if (ui->relativemn->isChecked()) {
        ui->DoubleMN->setChecked(false);
        ui->DoubleMN->setEnabled(false);
        ui->transmittancemn->setChecked(false);
        ui->absorbancemn->setChecked(false);
    } else {
        // Leaving relative mode frees double size only if no ratio view is on.
        ui->DoubleMN->setEnabled(!RatioViewShown());
    }
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_ARRANGE, 0);
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_DELAYED_ARRANGE, 0);
}

void Thlokno::currtorelativeClick()
{
    // Copies one column more than the strip is wide, as far as both arrays reach: width 640 gives
    // 641 entries. Columns beyond that keep what they held.
    const std::size_t count = std::min({static_cast<std::size_t>(std::max(StripWidth, 0)) + 1,
                                        SpectrumColumns.size(), RelativeColumns.size()});
    std::copy_n(SpectrumColumns.begin(), count, RelativeColumns.begin());
}

void Thlokno::MenuItem22Click()
{
    // Uses the same width plus one as currtorelativeClick, so the columns copied there are cleared
    // here, the extra one included.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(StripWidth, 0)) + 1, RelativeColumns.size());
    std::fill_n(RelativeColumns.begin(), count, TSpectrumColumn{});
}

// ---------------------------------------------------------------------------
// View menu

void Thlokno::agressivefiltermnClick()
{
    // Takes over the state the item already has after the click; it does not flip it.
    AggressiveFilter = ui->agressivefiltermn->isChecked();
}

void Thlokno::colourfiltwmnClick()
{
    ColourizeWave = Filtered;
}

void Thlokno::MenuItem29Click()
{
    ColourizeWave = Max;
}

void Thlokno::MenuItem30Click()
{
    ColourizeWave = Mean;
}

void Thlokno::MenuItem32Click()
{
    // 0 means no colouring; the C key returns to this value as well.
    ColourizeWave = 0;
}

void Thlokno::blackgraphmnClick()
{
    // The colour has the form 0xAARRGGBB, here opaque black. The test matters for callers other
    // than the menu, such as the K key, which checks the item first.
    if (ui->blackgraphmn->isChecked())
        GraphBackground = 0xFF000000;
}

void Thlokno::whitegrafmnClick()
{
    if (ui->whitegrafmn->isChecked())
        GraphBackground = 0xFFFFFFFF;
}

void Thlokno::defaultgracmnClick()
{
    // The button colour is read at the moment of the click; a later change of the palette does not
    // reach GraphBackground by itself.
    if (ui->defaultgracmn->isChecked())
        GraphBackground = palette().color(QPalette::Button).rgb();
}

void Thlokno::DoubleMNClick()
{
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_ARRANGE, 0);
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_DELAYED_ARRANGE, 0);
}

void Thlokno::vzoominmnClick()
{
    // Steps by 0.1, so 1.0 becomes 1.1, and stops at the upper limit. The plus key comes here as
    // well.
    VerticalZoom = std::min(VerticalZoom + 0.1, MaxVerticalZoom);
    ZoomChanged();
}

void Thlokno::vzoomoutmnClick()
{
    // Never below the lowest zoom: the graph's height would vanish.
    VerticalZoom = std::max(VerticalZoom - 0.1, MinVerticalZoom);
    ZoomChanged();
}

void Thlokno::ShowMousePosMNClick()
{
    // -1 means no mouse position, so the last one does not linger once the display is off.
    if (!ui->ShowMousePosMN->isChecked()) {
        MouseX = -1;
        MouseY = -1;
    }
}

void Thlokno::peakswindowmnClick()
{
    TPeaksWindow* w = PeaksWindow();
    w->show();
    w->raise();
    PaintGraph(MakeScene());
}

void Thlokno::openimagemnClick()
{
    SaveFileRequest request;
    request.parent = this;
    request.title = QStringLiteral("Open image of a spectrum");
    request.folder = QDir::homePath();
    request.filter = QStringLiteral("images (*.png *.jpg *.jpeg *.bmp);;all files (*)");
    const QString name = AskOpenFileName(request);
    if (!name.isEmpty())
        OpenImage(name);
}

// The order matters: load, unfreeze, process, draw, freeze. A true result means that the image is
// on show and the view is frozen.
bool Thlokno::OpenImage(const QString& fileName)
{
    Bgr24Frame frame;
    QString error;
    // Loading comes before any change of state, so a file that cannot be read leaves the view and
    // its freeze switch as they were.
    if (!LoadFrameImage(fileName, frame, error)) {
        ShowError(this, error);
        return false;
    }
    // Processed like camera frames until the time filters settle, added to
    // the history, and shown frozen so that live frames leave it alone.
    if (IsChecked(ui->freezemn)) {
        // setChecked alone does not run the triggered handler, so FreezeChanged is called by hand,
        // here and again after the image is drawn.
        ui->freezemn->setChecked(false);
        FreezeChanged();
    }
    FrameSwitches switches = CurrentFrameSwitches();
    // Peak detection is also on when its menu item is checked, even if the current frame switches
    // leave it out. Only this local copy is changed.
    switches.peakDetect = switches.peakDetect || IsChecked(ui->peakdetectmn);
    ProcessStillFrame(frame, switches, SettledFrameCount());
    RedrawGraph();
    ui->freezemn->setChecked(true);
    FreezeChanged();
    SetStatusText(QStringLiteral(" Image: ") + fileName);
    return true;
}

void Thlokno::showtotalClick()
{
    if (ttotalokno)
        ttotalokno->show();
    // Showing the totaliser may take the focus, so the main window is made active and brought to
    // the front again.
    activateWindow();
    raise();
}

// ---------------------------------------------------------------------------
// Camera menu

void Thlokno::connectcammnClick()
{
    // Posted to the camera window, so this click returns at once and the command runs when that
    // window handles its messages.
    PostMessage(CameraWindowHandle, MSG_CAMERA_COMMAND, CAM_CONNECT_TOGGLE, 0);
}

void Thlokno::MenuItem2Click()
{
    if (calokno)
        calokno->show();
}

void Thlokno::MenuItem4Click()
{
    if (kmokno)
        kmokno->show();
}

void Thlokno::showcameralivemnClick()
{
    PostMessage(CameraWindowHandle, MSG_CAMERA_COMMAND, CAM_LIVE_TOGGLE, 0);
}

void Thlokno::previewstripmnClick()
{
    const bool on = ui->previewstripmn->isChecked();
    // Blackened when switched off, so that an old strip does not reappear when the preview is
    // shown again.
    if (!on)
        ui->stripIMG->fill(Qt::black);
    ui->livegb->setVisible(on);
    // Showing or hiding the group changes the room left for the rest, so a new layout is
    // requested.
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_ARRANGE, 0);
}

// ---------------------------------------------------------------------------
// Help menu

void Thlokno::aboutmnClick()
{
    ShowMessage({this, QStringLiteral("VALMO"), AboutText(WebPageAddress), QMessageBox::NoIcon, QMessageBox::Ok,
                 QMessageBox::Ok});
}

void Thlokno::showcpumnClick()
{
    if (ui->showcpumn->isChecked()) {
        Timer1.start();
    } else {
        Timer1.stop();
        // Timer1Timer writes its readings into this title; without the reset the last ones would
        // stay there after the timer stops.
        ui->helpmn->setTitle(QStringLiteral("&Help"));
    }
}

void Thlokno::Timer1Timer()
{
    // A sensor number of -1 or less means that there is no temperature to read, so the title shows
    // the processor load alone.
    if (TemperatureSensor <= -1) {
        ui->helpmn->setTitle(Format("%5.1f%%  &Help", {ProcessorLoad()}));
        return;
    }
    const double t = ReadTemperature(TemperatureSensor);
    // A value below 1.0 counts as not yet set and takes the first reading whole, instead of
    // creeping up from zero. After that each new reading weighs one tenth: 50 followed by a
    // reading of 60 gives 45 + 6 = 51.
    if (SmoothedTemperature < 1.0)
        SmoothedTemperature = t;
    else
        SmoothedTemperature = SmoothedTemperature * 0.9 + 0.1 * t;
    const double load = ProcessorLoad();
    ui->helpmn->setTitle(Format("%5.1f%% %5.1f°C  &Help", {load, SmoothedTemperature}));
}
