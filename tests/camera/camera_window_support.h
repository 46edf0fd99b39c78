#pragma once
// A stand-in main window with the controls the camera window reaches by name,
// and a fixture that creates the camera window over a temporary home folder,
// an empty sysfs tree, a hand-driven clock and recorded dialogs.
#include "camera/discovery.h"
#include "camera/kameroveOkno.h"
#include "camera/updown.h"
#include "config/config.h"
#include "shared/dialogs.h"
#include "shared/imageview.h"
#include "shared/konstatyapremenne.h"
#include "shared/messages.h"
#include "shared/ticks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class FakeMainWindow : public QMainWindow {
public:
    FakeMainWindow()
    {
        stripIMG = new ImageView(this);
        stripIMG->setObjectName(QStringLiteral("stripIMG"));
        fallIMG = new ImageView(this);
        fallIMG->setObjectName(QStringLiteral("fallIMG"));
        fallIMG->resize(10, 100);
        connectcammn = new QAction(QStringLiteral("Connect Camera!"), this);
        connectcammn->setObjectName(QStringLiteral("connectcammn"));
        // Starts disabled, so a test that finds it enabled knows the camera window did it.
        connectcammn->setEnabled(false);
        camnamemn = new QAction(QStringLiteral("Camera Name"), this);
        camnamemn->setObjectName(QStringLiteral("camnamemn"));
        auto* bar = new QStatusBar(this);
        bar->setObjectName(QStringLiteral("StstBar"));
        setStatusBar(bar);
        StstBar = bar;
    }

    QString Status() const { return StstBar->currentMessage(); }

    ImageView* stripIMG = nullptr;
    ImageView* fallIMG = nullptr;
    QAction* connectcammn = nullptr;
    QAction* camnamemn = nullptr;
    QStatusBar* StstBar = nullptr;
    std::vector<int> viewCodes;  // MSG_MAIN_VIEW codes received

protected:
    // Takes every WindowMessage as handled, but records only the MSG_MAIN_VIEW codes; the rest are
    // dropped silently. The type check comes first because it is what makes the static_cast valid.
    bool event(QEvent* e) override
    {
        if (e->type() == valmo::WindowMessage::eventType()) {
            const auto* m = static_cast<valmo::WindowMessage*>(e);
            if (m->msg() == valmo::MSG_MAIN_VIEW)
                viewCodes.push_back(static_cast<int>(m->wParam()));
            return true;
        }
        return QMainWindow::event(e);
    }
};

// Receives the totaliser's messages.
class MessageRecorder : public QObject {
public:
    // In order of arrival; nothing here clears it.
    std::vector<std::pair<int, std::intptr_t>> received;  // (msg, wParam)

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == valmo::WindowMessage::eventType()) {
            const auto* m = static_cast<valmo::WindowMessage*>(e);
            received.emplace_back(m->msg(), m->wParam());
            return true;
        }
        return QObject::event(e);
    }
};

class CameraWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        NoDataTicks = 0;
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(home.isValid());
        InitConfigPaths(home.path());
        sysRoot = home.path() + QStringLiteral("/sys/class/video4linux");
        QDir().mkpath(sysRoot);
        SetVideoClassFolder(sysRoot);
        // Must be read before the next line replaces the hook, since TearDown puts this copy back.
        savedKill = Tkmokno::KillProcessHook();
        Tkmokno::KillProcessHook() = [this] { ++kills; };
        // The lambda reads the member at each call, so `now += 100` in a test takes effect at the
        // next tick query.
        valmo::SetTickSource([this] { return now; });
        // `answer` is read when the dialog is requested, so a test can change the reply between
        // two dialogs.
        valmo::Dialogs().message = [this](const valmo::MessageRequest& r) {
            messages.push_back(r);
            return answer;
        };
        valmo::Dialogs().saveFile = [this](const valmo::SaveFileRequest& r) {
            saveRequests.push_back(r);
            return saveAnswer;
        };
        main = std::make_unique<FakeMainWindow>();
        MainWindowHandle = main.get();
        hlokno = main.get();
        TotaliserWindowHandle = &totaliser;
    }

    void TearDown() override
    {
        // The camera window goes first, while the main window and the hooks it may still use
        // exist.
        window.reset();
        main.reset();
        // The installed lambdas capture this fixture, so none may stay behind once it is
        // destroyed.
        valmo::SetTickSource({});
        valmo::ResetDialogs();
        Tkmokno::KillProcessHook() = savedKill;
        SetVideoClassFolder(QString());
        ResetSharedState();
    }

    // Creates the camera window and runs its start-up command.
    void CreateWindow()
    {
        window = std::make_unique<Tkmokno>();
        valmo::ProcessMessages();
    }

    // Finds a child at any depth by object name and type. EXPECT is used because ASSERT cannot
    // return a value; a wrong name therefore records a failure and still returns null to the
    // caller.
    template <typename T>
    T* W(const char* name) const
    {
        T* c = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    TUpDown* UD(const char* name) const { return W<TUpDown>(name); }
    QLineEdit* Edit(const char* name) const { return W<QLineEdit>(name); }
    QAction* Action(const char* name) const { return W<QAction>(name); }
    QString Status() const { return window->statusBar()->currentMessage(); }

    // Adds a device folder with a name file to the fixture sysfs tree.
    void AddSysDevice(int number, const QByteArray& name)
    {
        // Number 5 gives <sysRoot>/video5/name.
        const QString dir = sysRoot + QStringLiteral("/video") + QString::number(number);
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/name"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written as given, so the caller supplies the trailing newline; the file is closed when
        // `f` goes out of scope.
        f.write(name);
    }

    // Processes events until `done` holds or `ms` of real time have passed.
    static bool WaitFor(const std::function<bool()>& done, int ms = 10000)
    {
        // Real time, because `now` stands still unless a test moves it and the limit would never
        // be reached.
        QElapsedTimer t;
        t.start();
        // The condition is tested before the time limit, so one that already holds succeeds
        // without processing any events.
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            valmo::ProcessMessages();
        }
        return true;
    }

    QTemporaryDir home;
    QString sysRoot;
    std::function<void()> savedKill;
    int kills = 0;
    std::uint64_t now = 1000000;
    std::vector<valmo::MessageRequest> messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::vector<valmo::SaveFileRequest> saveRequests;
    QString saveAnswer;
    MessageRecorder totaliser;
    std::unique_ptr<FakeMainWindow> main;
    std::unique_ptr<Tkmokno> window;
};
