// Main window: keyboard and mouse.
#include "hlavneOkno.h"

#include "ui_hlavneOkno.h"

#include "calibration/calibration.h"
#include "history.h"
#include "keys.h"
#include "peakswindow.h"
#include "analysis/recentpeaks.h"
#include "shared/messages.h"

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

// ---------------------------------------------------------------------------
// Keyboard

void Thlokno::ToggleItem(QAction* item)
{
    // setChecked does not emit triggered, so handlers connected to that signal stay silent. Keys
    // that need their handler call it themselves after the item is set, as D, W and K do.
    item->setChecked(!item->isChecked());
}

void Thlokno::FormKeyDown(int key)
{
    switch (key) {
    case VK_UP:
        --HistoryIndex;
        ShowHistoryLine();
        break;
    case VK_DOWN:
        ++HistoryIndex;
        ShowHistoryLine();
        break;
    case VK_ADD:
    case VK_OEM_PLUS:
        vzoominmnClick();
        break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        vzoomoutmnClick();
        break;
    default:
        break;
    }
    // Runs after every key, so an index stepped past an end, such as -1 from 0, is corrected
    // before the next key arrives.
    HistoryIndex = ClampHistoryIndex(HistoryIndex);
    // The arrows move an existing cursor but do not create one. A step left from 0 gives -1, which
    // means no cursor, and further arrow presses then do nothing.
    if ((key == VK_LEFT || key == VK_RIGHT) && CursorX >= 0) {
        CursorX += key == VK_LEFT ? -1 : 1;
        if (IsChecked(ui->freezemn))
            RedrawGraph();
    }
}

void Thlokno::FormKeyPress(QChar key)
{
    // Upper and lower case act alike. A character outside Latin-1 becomes 0 and ends in the
    // default branch.
    const char c = key.toUpper().toLatin1();
    switch (c) {
    case 'R':
        ToggleItem(ui->showredmn);
        break;
    case 'G':
        ToggleItem(ui->showgreenmn);
        break;
    case 'B':
        ToggleItem(ui->showbluemn);
        break;
    case 'E':
        ToggleItem(ui->showreferencemn);
        break;
    case 'C':
        // A second press switches the colouring off again. From Max or Mean the key goes to
        // Filtered first. The variable is set here directly because checking the menu item does
        // not run its triggered handler.
        if (ColourizeWave == Filtered) {
            ColourizeWave = 0;
            ui->MenuItem32->setChecked(true);
        } else {
            ColourizeWave = Filtered;
            ui->colourfiltwmn->setChecked(true);
        }
        break;
    case 'D':
        // A disabled item (relative mode) is not switched by its key either.
        if (ui->DoubleMN->isEnabled()) {
            ToggleItem(ui->DoubleMN);
            DoubleMNClick();
        }
        break;
    case 'X':
        ToggleItem(ui->showmaxmn);
        break;
    case 'M':
        ToggleItem(ui->showmeanmn);
        break;
    case 'F':
        ToggleItem(ui->showfilteredmn);
        break;
    case 'H':
        ToggleItem(ui->horfiltermn);
        break;
    case 'P':
        ToggleItem(ui->peakdetectmn);
        break;
    case 'W':
        // The item has to be checked first: whitegrafmnClick changes the background only when it
        // finds it checked. The same holds for K below.
        ui->whitegrafmn->setChecked(true);
        whitegrafmnClick();
        break;
    case 'K':
        ui->blackgraphmn->setChecked(true);
        blackgraphmnClick();
        break;
    case 'I':
        ToggleItem(ui->graphlinesmn);
        break;
    case 'Q':
        ShowPeakWave = !ShowPeakWave;
        break;
    case 'T':
        if (peaksWindow_ && peaksWindow_->isVisible())
            peaksWindow_->hide();
        else
            peakswindowmnClick();
        break;
    case 'A':
        // trigger() flips the item and emits triggered, as a choice from the menu does, so no
        // separate handler call is needed here.
        ui->agressivefiltermn->trigger();
        break;
    case '0':
    case '1':
    case '2':
    case '3': {
        // The digit is the index: '2' - '0' is 2 and gives zoom 2.0. The case labels keep the
        // index within the four entries, so a new digit needs a new entry too.
        static constexpr double zooms[] = {0.5, 1.0, 2.0, 3.0};
        VerticalZoom = zooms[c - '0'];
        ZoomChanged();
        break;
    }
    default:
        break;
    }
    if (IsChecked(ui->freezemn))
        RedrawGraph();
}

// ---------------------------------------------------------------------------
// Mouse

void Thlokno::GrafIMClick(QPoint pos)
{
    // CursorX is kept in bitmap coordinates, not widget ones. A click left of GraphLeft, on the
    // scale, removes the cursor.
    const int x = BitmapX(pos.x());
    CursorX = x < GraphLeft ? -1 : x;
    if (IsChecked(ui->freezemn))
        PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_REDRAW, 0);
}

void Thlokno::GrafIMRightClick(QPoint pos, QPoint globalPos)
{
    const int x = BitmapX(pos.x());
    // Without a calibration window there is nothing to add the peak to, so no menu is opened.
    if (x < GraphLeft || !calibrationWindow_)
        return;
    // A local copy: the menu runs its own event loop, during which new frames may be processed,
    // and the index found below must still mean the same peak afterwards.
    const std::vector<SpectrumPeak> peaks = IdentificationPeaks();
    const int at = PeakNear(peaks, ColumnAt(MakeScene().variant, x, GraphLeft, StripWidth), PeakClickReach);
    if (at < 0)
        return;
    QMenu menu(this);
    QAction* add = menu.addAction(QStringLiteral("Add to calibration…"));
    // exec returns null when the menu is dismissed, which differs from add, so nothing is added
    // then.
    if (menu.exec(globalPos) == add)
        calibrationWindow_->AddPeakToCalibration(this, peaks[static_cast<std::size_t>(at)].column,
                                                 peaks[static_cast<std::size_t>(at)].nm);
}

void Thlokno::GrafIMMouseMove(int x, int y)
{
    x = BitmapX(x);
    if (IsChecked(ui->ShowMousePosMN)) {
        // The position is stored only while its display is switched on; ShowMousePosMNClick resets
        // it to -1 when it is switched off.
        MouseX = x;
        MouseY = y;
    }
    if (IsChecked(ui->freezemn))
        PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_REDRAW, 0);
    // Over the scale the hint gives the range of the values, which in the relative view runs from
    // -100 to 100 %. Inside the graph only the tooltip is cleared; the status text stays until
    // something else replaces it.
    if (x < GraphLeft) {
        const QString hint = IsChecked(ui->relativemn) ? QStringLiteral(" Intensity -100..100%)")
                                                       : QStringLiteral(" Intensity 0..255 (0..100%)");
        ui->GrafIM->setToolTip(hint);
        SetStatusText(hint);
    } else {
        ui->GrafIM->setToolTip(QString());
    }
}

void Thlokno::GrafIMMouseLeave()
{
    MouseX = -1;
    SetStatusText(QString());
}

void Thlokno::GrafIMMouseWheelDown()
{
    --CursorX;
    if (IsChecked(ui->freezemn))
        RedrawGraph();
}

void Thlokno::GrafIMMouseWheelUp()
{
    ++CursorX;
    if (IsChecked(ui->freezemn))
        RedrawGraph();
}

void Thlokno::measspgbClick()
{
    // -1 means no cursor: the arrow keys then leave it alone and CursorNm returns nothing.
    CursorX = -1;
}

void Thlokno::FormMouseMove()
{
    // Puts the cursor's text back after a hint from GrafIMMouseMove has taken the status line.
    if (IsChecked(ui->freezemn))
        SetStatusText(CursorStatusText);
}

void Thlokno::MoveTotaliser()
{
    // Called on moves and resizes, which can happen before the first show is over or while the
    // totaliser window does not exist.
    if (FirstShow || !ttotalokno)
        return;
    // Keeps the totaliser beside the main window: at x 100 and width 800 it goes to 910, level
    // with the top edge.
    ttotalokno->move(x() + width() + 10, y());
}

void Thlokno::FormResize()
{
    MoveTotaliser();
}

void Thlokno::FormChangeBounds()
{
    MoveTotaliser();
}
