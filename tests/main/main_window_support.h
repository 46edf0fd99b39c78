/*
 * Gives each main window test a fresh window over process-wide state. SetUp resets the shared
 * globals, points the system files at an empty temporary folder, routes message boxes to a stored
 * answer and sizes the strip buffers, and only then builds the window, whose signals are counted.
 * TearDown destroys the window first and then takes the hooks out again, since the globals outlive
 * the fixture. Tests reach actions and widgets by object name, and FakeCamera can collect the
 * commands meant for the camera window.
 */
#pragma once
// The main window under test, headless: a window with the tool windows off,
// the dialogs answered by the test and the system files from a temporary root.
#include "main/history.h"
#include "main/keys.h"
#include "main/hlavneOkno.h"
#include "main/peakswindow.h"
#include "main/webpage.h"
#include "shared/dialogs.h"
#include "shared/imageview.h"
#include "shared/messages.h"
#include "shared/rounding.h"
#include "shared/ticks.h"
#include "sysinfo/sysinfo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace valmo;

namespace main_window_test {

// Stands in for the camera window: records the command codes it receives.
class FakeCamera : public QObject {
public:
    std::vector<std::intptr_t> codes;

    // A WindowMessage counts as handled even when it is not a camera command; only the camera
    // commands are recorded, in order of arrival. Other events keep the QObject behaviour.
    bool event(QEvent* e) override
    {
        if (e->type() == WindowMessage::eventType()) {
            const auto* m = static_cast<WindowMessage*>(e);
            if (m->msg() == MSG_CAMERA_COMMAND)
                codes.push_back(m->wParam());
            return true;
        }
        return QObject::event(e);
    }
};

// Creates missing parent folders first. A failed ASSERT leaves only this function, not the test
// that called it.
inline void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        ResetGraphViewState();
        HistoryIndex = 0;
        SmoothedTemperature = 0.0;
        ASSERT_TRUE(root.isValid());
        SetSystemRoot(root.path());  // no sensors, no /proc/stat unless a test writes it
        ResetProcessorLoad();
        Thlokno::CreateToolWindowsOnShow = false;
        // The handler captures this fixture, so it must be removed before the fixture goes;
        // TearDown does so. Each request is kept in questions for the test to inspect.
        Dialogs().message = [this](const MessageRequest& r) {
            questions.push_back(r);
            return answer;
        };
        // The buffers must have their size before the window is built; 64 columns give 65 entries.
        SetStrip(64);
        w = std::make_unique<Thlokno>();
        QObject::connect(w.get(), &Thlokno::graphRedrawn, [this] { ++redraws; });
        QObject::connect(w.get(), &Thlokno::graphArranged, [this] { arrangeTicks.push_back(GetTickCount32()); });
    }

    void TearDown() override
    {
        // The signal handlers write to members of this fixture, and destroying the window ends
        // those connections.
        w.reset();
        ResetDialogs();
        SetTickSource({});
        SetSystemRoot(QString());
        CameraWindowHandle = nullptr;
        ttotalokno = nullptr;
        Thlokno::CreateToolWindowsOnShow = true;
    }

    // Width and buffers change together, so that an index up to and including n is valid in each
    // of them.
    static void SetStrip(int n)
    {
        StripWidth = n;
        const auto size = static_cast<std::size_t>(n) + 1;
        SpectrumColumns.assign(size, TSpectrumColumn{});
        RelativeColumns.assign(size, TSpectrumColumn{});
        ReferenceWave.assign(size, 0.0);
        for (auto& line : HistoryLines)
            line.assign(size, TSpectrumColumn{});
    }

    QAction* action(const char* name) const
    {
        // A function that returns a value cannot use ASSERT, so a wrong name is recorded as a
        // failure and null is still returned.
        auto* a = w->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    template <typename T>
    T* child(const char* name) const
    {
        auto* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    bool checked(const char* name) const { return action(name)->isChecked(); }
    // Clicks only while the action is unchecked, so calling it on a frozen window changes nothing.
    void freeze()
    {
        if (!checked("freezemn"))
            w->freezemnClick();
    }

    QTemporaryDir root;
    std::unique_ptr<Thlokno> w;
    std::vector<MessageRequest> questions;
    // Read when the dialog is asked, so a test sets it before triggering the question.
    QMessageBox::StandardButton answer = QMessageBox::No;
    int redraws = 0;
    std::vector<std::uint32_t> arrangeTicks;
};

}  // namespace main_window_test

using namespace main_window_test;
