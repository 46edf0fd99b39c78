/*
 * Appends each status-bar message to a file as it changes. One object, owned by the application,
 * finds the bars through an application-wide event filter and a repeating scan. Both routes end in
 * the same attach step, which a set of known bars keeps from connecting twice. The application
 * object must exist before recording starts.
 */
#include "statuslog.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QStatusBar>
#include <QTimer>

namespace valmo {

namespace {

class StatusLog : public QObject {
public:
    explicit StatusLog(const QString& path) : QObject(qApp), file_(path)
    {
        // Unbuffered, so a reader of the file sees each line as soon as it is written.
        file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        // Status bars are picked up by the first event they receive (they are
        // polished before they are first shown); the scan is a fallback.
        qApp->installEventFilter(this);
        connect(&scan_, &QTimer::timeout, this, &StatusLog::attachAll);
        scan_.start(100);
        attachAll();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched->isWidgetType() && event->type() != QEvent::Destroy)
            if (auto* bar = qobject_cast<QStatusBar*>(watched))
                attach(bar);
        // Events are only observed; returning true would stop them from reaching the widgets.
        return false;
    }

private:
    void attachAll()
    {
        const auto widgets = QApplication::allWidgets();
        for (QWidget* w : widgets)
            if (auto* bar = qobject_cast<QStatusBar*>(w))
                attach(bar);
    }

    void attach(QStatusBar* bar)
    {
        if (seen_.contains(bar))
            return;
        seen_.insert(bar);
        // Guarded pointer: the window may be gone when a later message arrives, and the name is
        // then written empty.
        QPointer<QWidget> window = bar->window();
        connect(bar, &QStatusBar::messageChanged, this, [this, window](const QString& text) {
            write(window ? window->objectName() : QString(), text);
        });
        // Forgets the address, because a later bar may be allocated at the same place and must be
        // attached anew.
        connect(bar, &QObject::destroyed, this, [this, bar] { seen_.remove(bar); });
        if (!bar->currentMessage().isEmpty())
            write(bar->window()->objectName(), bar->currentMessage());
    }

    void write(const QString& window, const QString& text)
    {
        if (!file_.isOpen())
            return;
        QString line = text;
        // Keeps one message on one line.
        line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        file_.write((window + QLatin1Char('\t') + line + QLatin1Char('\n')).toUtf8());
    }

    QFile file_;
    QTimer scan_;
    QSet<QStatusBar*> seen_;
};

}  // namespace

void InstallStatusLog(const QString& path)
{
    new StatusLog(path);  // owned by the application object
}

void InstallStatusLogFromEnvironment()
{
    const QString path = qEnvironmentVariable("VALMO_STATUS_LOG");
    if (!path.isEmpty())
        InstallStatusLog(path);
}

}  // namespace valmo
