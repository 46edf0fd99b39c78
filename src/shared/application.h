#pragma once
// The program's application object: an exception that escapes a command is
// caught where the event is delivered and shown in an error box, and the
// program goes on.
#include <QApplication>

#include <functional>

class QObject;
class QEvent;

namespace valmo {

// Delivers an event through `deliver`; an exception it throws is shown in a
// "VALMO Error" box (ShowError) with the exception's text, and the event
// counts as not handled. Returns what `deliver` returned otherwise.
bool DeliverGuarded(const std::function<bool()>& deliver);

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace valmo
