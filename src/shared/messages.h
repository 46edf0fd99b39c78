#pragma once
// The private window messages between the windows. A window handle is the
// QObject that receives them; a null handle swallows the message.
#include <QEvent>
#include <QObject>

#include <cstddef>
#include <cstdint>

namespace valmo {

constexpr int MSG_CAMERA_COMMAND = 1031;
constexpr int MSG_MAIN_VIEW = 1032;
constexpr int MSG_TOTALISER = 1033;

// MSG_MAIN_VIEW codes.
constexpr int VIEW_REDRAW = 1;
constexpr int VIEW_ARRANGE = 2;
constexpr int VIEW_LIST_CONFIGS = 3;
constexpr int VIEW_PEAK_SETTINGS = 4;  // the Peaks window follows PeakSettings and PeaksWindowState
constexpr int VIEW_DELAYED_ARRANGE = 22;

// MSG_CAMERA_COMMAND codes.
constexpr int CAM_INIT = 0;
constexpr int CAM_REFRESH_DEVICES = 1;
constexpr int CAM_COMPUTE_STRIP = 2;
constexpr int CAM_DISCONNECT = 9;
constexpr int CAM_CONNECT_TOGGLE = 10;
constexpr int CAM_FREE = 11;
constexpr int CAM_LIVE_CLOSED = 12;
constexpr int CAM_LIVE_TOGGLE = 13;
constexpr int CAM_READ_CONTROLS = 14;
constexpr int CAM_APPLY_CONTROLS = 15;
// Writes the current settings into the default configuration file without
// asking (the close question's offer); sent.
constexpr int CAM_SAVE_DEFAULT = 16;

// MSG_TOTALISER codes.
constexpr int TOTAL_REFRESH = 1;
constexpr int TOTAL_RESIZE = 20;

// The event that carries a window message.
class WindowMessage : public QEvent {
public:
    static QEvent::Type eventType();

    WindowMessage(int msg, std::intptr_t wParam, std::intptr_t lParam)
        : QEvent(eventType()), msg_(msg), wParam_(wParam), lParam_(lParam)
    {
    }

    // Messages come from a small pool of their own: the frame handler posts
    // two on every frame, and the heap is left alone for that.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    int msg() const { return msg_; }
    std::intptr_t wParam() const { return wParam_; }
    std::intptr_t lParam() const { return lParam_; }

private:
    int msg_;
    std::intptr_t wParam_;
    std::intptr_t lParam_;
};

// Queues the message for the handle's thread; returns at once.
void PostMessage(QObject* handle, int msg, std::intptr_t wParam, std::intptr_t lParam);

// Delivers the message now and returns after the handler has run.
void SendMessage(QObject* handle, int msg, std::intptr_t wParam, std::intptr_t lParam);

// Processes pending messages until the tick has passed now + ms (ms < 1 counts
// as 1). It does not sleep between rounds.
void Delay(int ms);

// Processes all pending messages once.
void ProcessMessages();

}  // namespace valmo
