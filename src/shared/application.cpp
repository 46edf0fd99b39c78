/*
 * Passes events on inside a try block, so an exception thrown while handling one ends in an error
 * box and a false result instead of leaving notify.
 */
#include "application.h"

#include "dialogs.h"

#include <exception>

namespace valmo {

bool DeliverGuarded(const std::function<bool()>& deliver)
{
    QString text;
    try {
        return deliver();
    } catch (const std::exception& e) {
        // Copied, as the exception may be gone once the handler ends.
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    // Shown outside the handler, so the box's own events run normally.
    ShowError(QApplication::activeWindow(), text);
    return false;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

}  // namespace valmo
