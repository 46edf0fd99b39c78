#pragma once
// The whole program as it runs, without a camera: the main window with its
// tool windows over a temporary home folder and an empty device list, a
// hand-driven clock, and frames handed to the camera window's frame handler
// as the capture component would. One Cycle() is one frame's work on the GUI
// thread: the frame handler, the posted redraw and totaliser refresh, and the
// paint of every window that asked for one (under the offscreen platform into
// its off-screen backing store).
//
// Needs a QApplication.
#include "camera/discovery.h"
#include "camera/kameroveOkno.h"
#include "camera/updown.h"
#include "capture/Video4L2.h"
#include "config/config.h"
#include "main/hlavneOkno.h"
#include "shared/konstatyapremenne.h"
#include "shared/messages.h"
#include "shared/ticks.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

struct RunningProgramOptions {
    int width = 1280;  // the camera's frame size
    int height = 720;
    int stripLeft = 101;  // the strip editors (left and top count from 1)
    int stripTop = 201;
    int stripWidth = 1070;
    int stripHeight = 50;
    bool liveWindow = false;  // the live window is shown and refreshed
    bool totaliser = false;   // the totaliser is shown
};

class RunningProgram {
public:
    explicit RunningProgram(const RunningProgramOptions& o) : options_(o)
    {
        ResetSharedState();
        LiveInterval = 0;  // as the program starts
        InitConfigPaths(home_.path());
        const QString sys = home_.path() + QStringLiteral("/sys/class/video4linux");
        QDir().mkpath(sys);
        SetVideoClassFolder(sys);
        valmo::SetTickSource([this] { return now_; });
        Tkmokno::KillProcessHook() = [] {};

        main_ = std::make_unique<Thlokno>();
        main_->show();
        // The first showing queues the tool windows; they come up after a
        // few rounds of messages.
        for (int i = 0; i < 200 && !(CameraWindowHandle && kamLivef && ttotalokno); ++i)
            Settle();
        camera_ = qobject_cast<Tkmokno*>(CameraWindowHandle);
        if (!camera_)
            return;

        // The capture size, as choosing a resolution sets it.
        ResolutionWidth = o.width;
        ResolutionHeight = o.height;

        // The strip from the camera window's editors, as the user sets it.
        SetEditor("widthud", o.stripWidth, o.width);
        SetEditor("heightud", o.stripHeight, o.height);
        SetEditor("leftud", o.stripLeft, o.width);
        SetEditor("topud", o.stripTop, o.height);
        camera_->ComputeStrip();
        Settle();

        if (o.liveWindow) {
            valmo::PostMessage(CameraWindowHandle, valmo::MSG_CAMERA_COMMAND, valmo::CAM_LIVE_TOGGLE, 0);
            Settle();
            now_ += 1001;  // the live picture starts a second after switching on
        }
        if (o.totaliser) {
            ttotalokno->show();
            Settle();
        }

        capture_.SetWidth(o.width);
        capture_.SetHeight(o.height);
        // Camera-like pictures: a bright band with a few lines, and noise
        // that differs between the two, so the numbers change every frame.
        std::uint32_t seed = 12345;
        for (auto& frame : frames_) {
            frame.resize(static_cast<std::size_t>(o.width) * o.height * 3);
            for (int y = 0; y < o.height; ++y) {
                for (int x = 0; x < o.width; ++x) {
                    std::uint8_t* p = &frame[(static_cast<std::size_t>(y) * o.width + x) * 3];
                    seed = seed * 1664525u + 1013904223u;
                    const int noise = static_cast<int>(seed >> 28);
                    const int line = (x % 97 < 3) ? 150 : 0;
                    const int band = (y > o.height / 4 && y < o.height / 2) ? 60 : 5;
                    p[0] = static_cast<std::uint8_t>(std::min(255, band + line / 2 + noise));
                    p[1] = static_cast<std::uint8_t>(std::min(255, band + line + noise));
                    p[2] = static_cast<std::uint8_t>(std::min(255, band / 2 + line + noise));
                }
            }
        }
        // The first frames size every buffer and cache, and bring the frame
        // rate estimate to where its one-decimal caption no longer changes.
        for (int i = 0; i < 160; ++i)
            Cycle();
    }

    ~RunningProgram()
    {
        main_.reset();  // its tool windows go with it
        valmo::SetTickSource({});
        CameraWindowHandle = nullptr;
        ResetSharedState();
    }

    bool ready() const { return camera_ != nullptr; }

    // Stops (or resumes) the windows' repaints: the cycles then run the
    // program's own work without Qt's repaint and paint machinery.
    void SetRepaints(bool on)
    {
        for (QWidget* w : {static_cast<QWidget*>(main_.get()), static_cast<QWidget*>(camera_), kamLivef, ttotalokno})
            if (w)
                w->setUpdatesEnabled(on);
    }
    // The live window is shown and took the last frame (with no pause
    // between refreshes, the next one is due from the last frame's tick).
    bool liveShowsFrames() const
    {
        return kamLivef && kamLivef->isVisible() && LiveInterval == 0 && NextLiveTick == LastFrameTick;
    }
    Thlokno& mainWindow() { return *main_; }

    // One frame 33 ms after the last one, and everything it causes on the
    // GUI thread.
    void Cycle()
    {
        now_ += 33;
        which_ ^= 1;
        camera_->MFraImg(&capture_, frames_[which_].data());
        Settle();
    }

private:
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    void SetEditor(const char* name, int position, int maximum)
    {
        if (auto* ud = camera_->findChild<TUpDown*>(QString::fromLatin1(name))) {
            if (ud->maximum() < maximum)
                ud->setMaximum(maximum);
            ud->setPosition(position);
        }
    }

    RunningProgramOptions options_;
    QTemporaryDir home_;
    std::uint64_t now_ = 100000;
    std::unique_ptr<Thlokno> main_;
    Tkmokno* camera_ = nullptr;
    TVideo4L2 capture_;
    std::vector<std::uint8_t> frames_[2];
    int which_ = 0;
};
