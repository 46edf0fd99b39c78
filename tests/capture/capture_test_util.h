#pragma once
// Helpers of the capture tests: waiting for a condition with a time-out, and a
// simulated camera registered under a path of its own for one test.
#include "capture/sim/SimulatedCamera.h"
#include "capture/Video4L2.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace capture_test {

// Waits until pred() holds or the time-out passes, processing GUI events
// (when asked) so frame hand-overs run meanwhile. True when pred() held.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000, bool processEvents = true)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return pred();
        if (processEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Processes GUI events for about `ms` milliseconds (a window for something
// that must NOT happen).
inline void RunEventsFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A simulated camera at a path unique to the running test, unregistered at
// the end of the test.
class RegisteredCamera {
public:
    explicit RegisteredCamera(valmo::SimulatedCameraOptions options = {}, const std::string& suffix = "")
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info ? info->test_suite_name() : "x") + "-" + (info ? info->name() : "x")
            + suffix;
        for (auto& c : name)
            if (c == '/')
                c = '_';
        path_ = "/dev/valmo-test-" + name;
        camera_ = valmo::SimulatedCamera::RegisterNew(path_, std::move(options));
    }
    ~RegisteredCamera() { valmo::SimulatedCamera::Unregister(path_); }
    RegisteredCamera(const RegisteredCamera&) = delete;
    RegisteredCamera& operator=(const RegisteredCamera&) = delete;

    const std::string& path() const { return path_; }
    QString qpath() const { return QString::fromStdString(path_); }
    valmo::SimulatedCamera& operator*() const { return *camera_; }
    valmo::SimulatedCamera* operator->() const { return camera_.get(); }

private:
    std::string path_;
    std::shared_ptr<valmo::SimulatedCamera> camera_;
};

// A component set up as the camera window sets it up.
inline void Configure(TVideo4L2& vid, const QString& device, int width = 1280, int height = 720, int rate = 30)
{
    vid.SetWidth(width);
    vid.SetHeight(height);
    vid.SetFrameRate(rate);
    vid.SetPixelFormat(uvcpf_BGR24);
    vid.SetDevice(device);
}

}  // namespace capture_test
