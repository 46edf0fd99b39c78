/*
 * Finds the program's icon files relative to the folder of its executable and hands the icon and
 * the desktop entry's name to Qt. ApplyDesktopIdentity asks ApplicationIcon, which asks
 * InstalledIconFiles and turns to the compiled-in copies only when that list is empty.
 */
#include "appidentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace valmo {

namespace {

constexpr int IconSizes[] = {256, 128, 48};

}  // namespace

QStringList InstalledIconFiles(const QString& binDir)
{
    const QDir hicolor(QDir(binDir).absoluteFilePath(QStringLiteral("../share/icons/hicolor")));
    QStringList files;
    for (int size : IconSizes) {
        const QString path = QDir::cleanPath(
            hicolor.absoluteFilePath(QStringLiteral("%1x%1/apps/valmo.png").arg(size)));
        // A missing size is skipped, so a single installed file is enough to keep the compiled-in
        // copies out.
        if (QFileInfo(path).isFile())
            files.append(path);
    }
    return files;
}

QIcon ApplicationIcon(const QString& binDir)
{
    QStringList files = InstalledIconFiles(binDir);
    if (files.isEmpty()) {
        for (int size : IconSizes)
            files.append(QStringLiteral(":/icons/valmo-%1.png").arg(size));
    }
    QIcon icon;
    for (const QString& file : files)
        icon.addFile(file);
    return icon;
}

void ApplyDesktopIdentity()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopId));
    QGuiApplication::setWindowIcon(ApplicationIcon(QCoreApplication::applicationDirPath()));
}

}  // namespace valmo
