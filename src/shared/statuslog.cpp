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
        file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        connect(&scan_, &QTimer::timeout, this, &StatusLog::attach);
        scan_.start(100);
        attach();
    }

private:
    void attach()
    {
        const auto widgets = QApplication::allWidgets();
        for (QWidget* w : widgets) {
            auto* bar = qobject_cast<QStatusBar*>(w);
            if (!bar || seen_.contains(bar))
                continue;
            seen_.insert(bar);
            QPointer<QWidget> window = bar->window();
            connect(bar, &QStatusBar::messageChanged, this, [this, window](const QString& text) {
                write(window ? window->objectName() : QString(), text);
            });
            connect(bar, &QObject::destroyed, this, [this, bar] { seen_.remove(bar); });
            if (!bar->currentMessage().isEmpty())
                write(bar->window()->objectName(), bar->currentMessage());
        }
    }

    void write(const QString& window, const QString& text)
    {
        if (!file_.isOpen())
            return;
        QString line = text;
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
