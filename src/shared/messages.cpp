/*
 * Delivers window messages as Qt events, either queued or handled at once, and keeps the event
 * queue running during waits. Queued messages draw their memory from a fixed pool, falling back to
 * the heap, and operator delete tells by the address where a block belongs.
 */
#include "messages.h"

#include "ticks.h"

#include <QCoreApplication>

#include <mutex>
#include <new>

namespace valmo {

QEvent::Type WindowMessage::eventType()
{
    // Registered once, on the first call, so that sender and receiver compare the same number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {

// Room for the messages that can be pending at one time in normal running;
// beyond that they come from the heap.
constexpr std::size_t PoolSlots = 64;

struct MessagePool {
    alignas(WindowMessage) unsigned char cells[PoolSlots][sizeof(WindowMessage)];
    void* free[PoolSlots];
    std::size_t freeCount = 0;
    std::mutex mutex;

    MessagePool()
    {
        // Filled backwards so that the first allocation, taken from the end, gets cell 0.
        for (std::size_t i = 0; i < PoolSlots; ++i)
            free[freeCount++] = cells[PoolSlots - 1 - i];
    }
    bool owns(const void* p) const
    {
        const auto* b = static_cast<const unsigned char*>(p);
        return b >= &cells[0][0] && b < &cells[0][0] + sizeof cells;
    }
};

MessagePool& Pool()
{
    static MessagePool pool;
    return pool;
}

}  // namespace

void* WindowMessage::operator new(std::size_t size)
{
    // A larger derived class would not fit a cell and goes to the heap.
    if (size == sizeof(WindowMessage)) {
        MessagePool& pool = Pool();
        std::lock_guard lock(pool.mutex);
        if (pool.freeCount > 0)
            return pool.free[--pool.freeCount];
    }
    return ::operator new(size);
}

void WindowMessage::operator delete(void* p, std::size_t /*size*/) noexcept
{
    if (!p)
        return;
    MessagePool& pool = Pool();
    // The range of the cells never changes, so only the free list needs the lock.
    if (pool.owns(p)) {
        std::lock_guard lock(pool.mutex);
        pool.free[pool.freeCount++] = p;
        return;
    }
    ::operator delete(p);
}

void PostMessage(QObject* handle, int msg, std::intptr_t wParam, std::intptr_t lParam)
{
    if (!handle)
        return;
    // Qt takes ownership of a posted event and deletes it after delivery, while sendEvent below
    // returns when handling is done, so a local object will do there.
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

// Events are handled during the wait, so other handlers may run before this returns.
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
