#include "messages.h"

#include "ticks.h"

#include <QCoreApplication>

namespace valmo {

QEvent::Type WindowMessage::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostMessage(QObject* handle, int msg, std::intptr_t wParam, std::intptr_t lParam)
{
    if (!handle)
        return;
    QCoreApplication::postEvent(handle, new WindowMessage(msg, wParam, lParam));
}

void SendMessage(QObject* handle, int msg, std::intptr_t wParam, std::intptr_t lParam)
{
    if (!handle)
        return;
    WindowMessage m(msg, wParam, lParam);
    QCoreApplication::sendEvent(handle, &m);
}

void ProcessMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Delay(int ms)
{
    if (ms < 1)
        ms = 1;
    const std::uint32_t target = GetTickCount32() + static_cast<std::uint32_t>(ms);
    // Signed difference, so a target past the 32-bit wrap still ends.
    while (static_cast<std::int32_t>(GetTickCount32() - target) <= 0)
        ProcessMessages();
}

}  // namespace valmo
