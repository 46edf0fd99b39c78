// The main window's creation and its events: the menu and mouse wiring, the
// showing, closing and messages of the window. Everything the window does is
// reached from here; the handlers live in the files of their own concern.
#include "hlavneOkno.h"

#include "ui_hlavneOkno.h"


#include "calibration/calibration.h"
#include "camera/kameroveOkno.h"
#include "closequestion.h"
#include "keys.h"
#include "peakswindow.h"
#include "series/timeseries.h"
#include "shared/dialogs.h"
#include "shared/messages.h"
#include "sysinfo/sysinfo.h"
#include "windows/KameraLive.h"
#include "windows/totalokno.h"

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

namespace {

constexpr int StatusBarHeight = 19;

// A connected camera: the camera window says so through its property.
bool CameraConnected()
{
    return CameraWindowHandle && CameraWindowHandle->property("cameraConnected").toBool();
}

}  // namespace

Thlokno::Thlokno(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::Thlokno>()), Timer1(this)
{
    ui->setupUi(this);
    // CustomizeWindowHint turns off the default title bar controls, so only those named here
    // appear, and maximise is not among them. Changing the flags hides a visible window, so this
    // belongs before the first show.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The size hint can exceed 19, for instance with a larger font. The window height set below
    // includes the actual bar height, so the central area stays 567 high either way.
    ui->StstBar->setFixedHeight(std::max(StatusBarHeight, ui->StstBar->sizeHint().height()));

    // The client area: the central widget and the status bar below it.
    resize(760, 586 - StatusBarHeight + ui->StstBar->height() + ui->HlavneMenu->sizeHint().height());
    // The starting reference for ApplyAnchors, 760 x 567, which holds until the first ArrangeGraph
    // replaces it.
    arranged_.central = QSize(760, 586 - StatusBarHeight);
    arranged_.measspgb = ui->measspgb->geometry();
    arranged_.grafIM = ui->GrafIM->geometry();
    arranged_.fallgb = ui->fallgb->geometry();
    arranged_.livegb = ui->livegb->geometry();

    // The bitmaps start at the size of their controls, so BitmapX returns positions unchanged
    // until the graph is stretched.
    ui->GrafIM->setBitmapSize(ui->GrafIM->width(), ui->GrafIM->height());
    ui->fallIMG->setBitmapSize(ui->fallIMG->width(), ui->fallIMG->height());
    ui->stripIMG->setBitmapSize(ui->stripIMG->width(), ui->stripIMG->height());

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &Thlokno::Timer1Timer);

    // The triggered signal comes from the user or from trigger(), not from setChecked, so code
    // that sets an item must apply the effect itself, as freezemnClick does. The signal's checked
    // argument is dropped.
    const auto on = [this](QAction* a, void (Thlokno::*handler)()) {
        connect(a, &QAction::triggered, this, handler);
    };
    on(ui->saveimgmn, &Thlokno::saveimgmnClick);
    on(ui->savetxtmn, &Thlokno::savetxtmnClick);
    on(ui->graphtoclipmn, &Thlokno::graphtoclipmnClick);
    on(ui->closemn, &Thlokno::closemnClick);
    on(ui->freezemn, &Thlokno::FreezeChanged);  // the item has toggled itself
    on(ui->MenuItem12, &Thlokno::MenuItem12Click);
    on(ui->MenuItem8, &Thlokno::MenuItem8Click);
    on(ui->MenuItem10, &Thlokno::MenuItem10Click);
    on(ui->MenuItem9, &Thlokno::MenuItem9Click);
    on(ui->MenuItem16, &Thlokno::MenuItem16Click);
    on(ui->MenuItem17, &Thlokno::MenuItem17Click);
    on(ui->relativemn, &Thlokno::relativemnClick);
    on(ui->currtorelative, &Thlokno::currtorelativeClick);
    on(ui->MenuItem22, &Thlokno::MenuItem22Click);
    on(ui->ShowMousePosMN, &Thlokno::ShowMousePosMNClick);
    on(ui->agressivefiltermn, &Thlokno::agressivefiltermnClick);
    on(ui->colourfiltwmn, &Thlokno::colourfiltwmnClick);
    on(ui->MenuItem29, &Thlokno::MenuItem29Click);
    on(ui->MenuItem30, &Thlokno::MenuItem30Click);
    on(ui->MenuItem32, &Thlokno::MenuItem32Click);
    on(ui->blackgraphmn, &Thlokno::blackgraphmnClick);
    on(ui->defaultgracmn, &Thlokno::defaultgracmnClick);
    on(ui->whitegrafmn, &Thlokno::whitegrafmnClick);
    on(ui->DoubleMN, &Thlokno::DoubleMNClick);
    on(ui->vzoominmn, &Thlokno::vzoominmnClick);
    on(ui->vzoomoutmn, &Thlokno::vzoomoutmnClick);
    on(ui->showtotal, &Thlokno::showtotalClick);
    on(ui->peakswindowmn, &Thlokno::peakswindowmnClick);
    on(ui->openimagemn, &Thlokno::openimagemnClick);
    on(ui->connectcammn, &Thlokno::connectcammnClick);
    on(ui->MenuItem35, &Thlokno::MenuItem35Click);
    on(ui->MenuItem4, &Thlokno::MenuItem4Click);
    on(ui->MenuItem2, &Thlokno::MenuItem2Click);
    on(ui->showcameralivemn, &Thlokno::showcameralivemnClick);
    SetUpMeasureMenus();
    on(ui->previewstripmn, &Thlokno::previewstripmnClick);
    on(ui->aboutmn, &Thlokno::aboutmnClick);
    on(ui->showcpumn, &Thlokno::showcpumnClick);
    on(ui->MenuItem33, &Thlokno::MenuItem33Click);
    on(ui->MenuItem34, &Thlokno::MenuItem34Click);
    ConnectMeasureMenus();
    // The same handler answers VIEW_LIST_CONFIGS, so it runs after the window is shown and again
    // whenever this submenu is about to open.
    connect(ui->MenuItem24, &QMenu::aboutToShow, this, &Thlokno::MenuItem24Click);

    connect(ui->GrafIM, &ImageView::mouseReleased, this, [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            GrafIMClick(e->position().toPoint());
        else if (e->button() == Qt::RightButton)
            GrafIMRightClick(e->position().toPoint(), e->globalPosition().toPoint());
    });
    connect(ui->GrafIM, &ImageView::mouseMoved, this, [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        GrafIMMouseMove(p.x(), p.y());
    });
    connect(ui->GrafIM, &ImageView::mouseLeft, this, &Thlokno::GrafIMMouseLeave);
    connect(ui->GrafIM, &ImageView::wheelTurned, this, [this](QWheelEvent* e) {
        if (e->angleDelta().y() < 0)
            GrafIMMouseWheelDown();
        else if (e->angleDelta().y() > 0)
            GrafIMMouseWheelUp();
    });
    // The image has one row per history line, so the click's y serves directly as the line index;
    // ShowHistoryLine clamps it.
    connect(ui->fallIMG, &ImageView::mouseReleased, this, [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            fallIMGClick(e->position().toPoint().y());
    });
    connect(ui->fallIMG, &ImageView::mouseDoubleClicked, this, &Thlokno::fallIMGDblClick);
    connect(ui->fallIMG, &ImageView::wheelTurned, this, [this](QWheelEvent* e) {
        if (e->angleDelta().y() < 0)
            fallIMGMouseWheelDown();
        else if (e->angleDelta().y() > 0)
            fallIMGMouseWheelUp();
    });
    // A click goes through histlaClick and freezemnClick to FreezeChanged, which sets the button's
    // own checked state to match the menu item.
    connect(ui->Histla, &QPushButton::clicked, this, &Thlokno::histlaClick);
    // eventFilter picks out the bevel's wheel, the group box's left click, and the central
    // widget's mouse moves and resizes.
    ui->histbevel->installEventFilter(this);
    ui->measspgb->installEventFilter(this);
    ui->centralwidget->installEventFilter(this);

    FormCreate();
}

Thlokno::~Thlokno()
{
    FormDestroy();
}

void Thlokno::FormCreate()
{
    TemperatureSensor = FindTemperatureSensor();
    const std::string report = TemperatureReport(TemperatureSensor).toStdString() + "\n";
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);

    FirstShow = true;
    // From here on other code can reach this window and its menu items through globals. They are
    // borrowed pointers, which FormDestroy must clear.
    MainWindowHandle = this;
    hlokno = this;
    Menus.freezemn = ui->freezemn;
    Menus.horfiltermn = ui->horfiltermn;
    Menus.peakdetectmn = ui->peakdetectmn;
    Menus.previewstripmn = ui->previewstripmn;
    Menus.usecalcumn = ui->usecalcumn;
    // Since setChecked emits no triggered signal, setting this item from code does not mark the
    // calibration as unsaved through this connection.
    connect(ui->usecalcumn, &QAction::triggered, this, [] { CalibrationUnsaved = true; });
    Menus.relativemn = ui->relativemn;
    Menus.DoubleMN = ui->DoubleMN;

    // The values below follow the reset, so they hold whatever it sets. GraphBaseline is
    // provisional: ArrangeGraph computes it anew.
    ResetGraphViewState();
    CursorX = -1;
    CursorWave = 5;
    GraphBaseline = 270;
    GraphLeft = 40;

    const struct {
        QAction* item;
        const char* hint;
    } hints[] = {
        {ui->freezemn, "\t[Space]"},     {ui->showredmn, "\t[R]"},        {ui->showgreenmn, "\t[G]"},
        {ui->showbluemn, "\t[B]"},       {ui->showreferencemn, "\t[E]"},  {ui->colourfiltwmn, "\t[C]"},
        {ui->DoubleMN, "\t[D]"},         {ui->showmaxmn, "\t[X]"},        {ui->showmeanmn, "\t[M]"},
        {ui->showfilteredmn, "\t[F]"},   {ui->horfiltermn, "\t[H]"},      {ui->whitegrafmn, "\t[W]"},
        {ui->blackgraphmn, "\t[K]"},     {ui->graphlinesmn, "\t[I]"},     {ui->peakdetectmn, "\t[P]"},
        {ui->agressivefiltermn, "\t[A]"}, {ui->vzoominmn, "\t[+]"},       {ui->vzoomoutmn, "\t[-]"},
        {ui->peakswindowmn, "\t[T]"},
    };
    // Qt shows the part after a tab in the menu's shortcut column. It is text only and registers
    // no shortcut; the keys arrive through keyPressEvent.
    for (const auto& h : hints)
        h.item->setText(h.item->text() + QLatin1String(h.hint));
    ui->peakdetectmn->setToolTip(QStringLiteral("What about Q?"));

    GraphBackground = 0xFFFFFFFF;
}

void Thlokno::FormShow()
{
    ui->GrafIM->fill(Qt::black);
    PostMessage(this, MSG_MAIN_VIEW, VIEW_LIST_CONFIGS, 0);
    ShowZoomCaption();
    SetStatusText(QStringLiteral(" Start •"), true);
    // Queued, so that showing the window does not wait for the tool windows to be built. FirstShow
    // is still true until the call runs, so another show in between queues a second call, which
    // returns at the guard in CreateToolWindows.
    if (FirstShow && CreateToolWindowsOnShow)
        QMetaObject::invokeMethod(this, &Thlokno::CreateToolWindows, Qt::QueuedConnection);
}

void Thlokno::CreateToolWindows()
{
    if (!FirstShow)
        return;
    // Cleared before the windows are built, so a call arriving during their construction returns
    // at the guard.
    FirstShow = false;
    const auto keepAppRunning = [](QWidget* w) {
        // Closing a tool window never ends the program; closing this one does.
        w->setAttribute(Qt::WA_QuitOnClose, false);
        return w;
    };
    SetStatusText(QStringLiteral(" Calibration ••"), true);
    // The unique_ptr members own the windows; globals such as calokno only borrow them. Each
    // status text is repainted at once, since these steps follow one another within a single call.
    calibrationWindow_ = std::make_unique<Tcalokno>();
    calokno = keepAppRunning(calibrationWindow_.get());
    SetStatusText(QStringLiteral(" Camera •••"), true);
    cameraWindow_ = std::make_unique<Tkmokno>();
    kmokno = keepAppRunning(cameraWindow_.get());
    SetStatusText(QStringLiteral(" Live ••••"), true);
    liveWindow_ = std::make_unique<TkamLivef>();
    kamLivef = keepAppRunning(liveWindow_.get());
    SetStatusText(QStringLiteral(" Totalizer •••••"), true);
    totaliserWindow_ = std::make_unique<Tttotalokno>();
    ttotalokno = keepAppRunning(totaliserWindow_.get());
}

// Decides whether the window may close. With no question it closes at once; a plain question needs
// a yes; one that offers a save needs Yes or a successful Save, and any other answer keeps the
// window open. CAM_FREE is sent only once closing is settled.
bool Thlokno::FormCloseQuery()
{
    const CloseQuestion question = CloseQuestionFor(CameraConnected(), CalibrationUnsaved);
    if (question.ask && !question.offerSave && !AskYesNo(this, question.text))
        return false;
    if (question.ask && question.offerSave) {
        const QMessageBox::StandardButton answer =
            ShowMessage({this, QStringLiteral("VALMO"), question.text, QMessageBox::Question,
                         QMessageBox::Save | QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
        if (answer == QMessageBox::Save) {
            // The outcome is read from CalibrationUnsaved on the next line, so the command must
            // have been carried out by then; a posted message would come too late.
            SendMessage(CameraWindowHandle, MSG_CAMERA_COMMAND, CAM_SAVE_DEFAULT, 0);
            if (CalibrationUnsaved)
                return false;  // the save failed and said so: stay
        } else if (answer != QMessageBox::Yes) {
            return false;
        }
    }
    SendMessage(CameraWindowHandle, MSG_CAMERA_COMMAND, CAM_FREE, 0);
    return true;
}

void Thlokno::FormDestroy()
{
    Timer1.stop();
    MainWindowHandle = nullptr;
    if (hlokno == this)
        hlokno = nullptr;
    // The menu switches die with this window.
    Menus.freezemn = Menus.horfiltermn = Menus.peakdetectmn = Menus.previewstripmn = nullptr;
    Menus.usecalcumn = Menus.relativemn = Menus.DoubleMN = nullptr;
    // The tool windows live as long as this one; they go in reverse order.
    const auto drop = [](auto& owned, QWidget*& instance) {
        // The global is cleared before the window is deleted, so code run by its destructor finds
        // null and not a dying window. A global that names another window is left alone.
        if (owned && instance == owned.get())
            instance = nullptr;
        owned.reset();
    };
    peaksWindow_.reset();
    drop(totaliserWindow_, ttotalokno);
    drop(liveWindow_, kamLivef);
    drop(cameraWindow_, kmokno);
    drop(calibrationWindow_, calokno);
}

void Thlokno::closemnClick()
{
    // Ends the message loop at once. quit() would first try to close every
    // window, and the main window's close question would run.
    QCoreApplication::exit(0);
}

void Thlokno::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; FormShow would then blacken the graph and reset the status text.
    if (!e->spontaneous())
        FormShow();
}

void Thlokno::closeEvent(QCloseEvent* e)
{
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

bool Thlokno::event(QEvent* e)
{
    // A WindowMessage is consumed whatever it carries, but only MSG_MAIN_VIEW leads to an action,
    // with wParam as the view code.
    if (e->type() == WindowMessage::eventType()) {
        const auto* m = static_cast<WindowMessage*>(e);
        if (m->msg() == MSG_MAIN_VIEW)
            MainViewMessage(m->wParam());
        return true;
    }
    // Menu hints would overwrite the status text, which carries the readouts.
    if (e->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(e);
}

void Thlokno::MainViewMessage(std::intptr_t code)
{
    switch (code) {
    case VIEW_REDRAW:
        RedrawGraph();
        break;
    case VIEW_ARRANGE:
        ArrangeGraph();
        break;
    case VIEW_LIST_CONFIGS:
        MenuItem24Click();
        break;
    case VIEW_PEAK_SETTINGS:
        // An existing window must follow the new state even if that hides it; one not yet created
        // is made only when the state wants it visible.
        if (peaksWindow_ || PeaksWindowState.Visible)
            PeaksWindow()->ApplyState();
        SyncMeasureMenus();  // a configuration was applied
        break;
    case VIEW_DELAYED_ARRANGE:
        Delay(200);
        PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_ARRANGE, 0);
        break;
    default:
        break;
    }
}

bool Thlokno::eventFilter(QObject* watched, QEvent* e)
{
    // While frozen, the bevel lies over the waterfall and receives the wheel there, so it steps
    // through the lines just as the image does. The event is consumed even without vertical
    // movement.
    if (watched == ui->histbevel && e->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
        if (dy < 0)
            histbevelMouseWheelDown();
        else if (dy > 0)
            histbevelMouseWheelUp();
        return true;
    }
    if (watched == ui->measspgb && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        measspgbClick();
        return true;
    }
    // These events are only observed: the filter does not consume them here, so the central widget
    // still handles them afterwards.
    if (watched == ui->centralwidget) {
        if (e->type() == QEvent::MouseMove)
            FormMouseMove();
        else if (e->type() == QEvent::Resize)
            ApplyAnchors();
    }
    return QMainWindow::eventFilter(watched, e);
}

void Thlokno::keyPressEvent(QKeyEvent* e)
{
    // Every key reaches the window first: its only button takes no focus.
    FormKeyDown(VirtualKeyCode(e->key(), e->modifiers().testFlag(Qt::KeypadModifier)));
    // Every key that types a character, control characters such as Enter,
    // Backspace and Escape included.
    const QString text = e->text();
    // Modifier keys give no text, so only FormKeyDown sees them. A key that types a character
    // reaches both handlers, FormKeyDown first.
    if (!text.isEmpty())
        FormKeyPress(text.at(0));
    // Auto-repeat is left out, because holding the key would freeze and unfreeze in turn. click()
    // emits clicked, so the key takes the same path as the mouse.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat())
        ui->Histla->click();
    e->accept();
}

// The boxes are not moved from here; that happens on the central widget's own resize event in
// eventFilter, when its new size is known.
void Thlokno::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    FormResize();
}

void Thlokno::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    FormChangeBounds();
}
