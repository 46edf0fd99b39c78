/*
 * Builds both texts from the arguments alone; the disk is never read.
 */
#include "savedconfiglogic.h"

#include "shared/format.h"

#include <QFileInfo>

namespace valmo {

QString SavedConfigCaption(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    // For example, "/cfg/a&b.ini" ends up as " a&&b.ini".
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QLatin1Char(' ') + name;
}

QString SavedConfigsStatus(const QString& folder, int count)
{
    return folder + QStringLiteral(" Found: ") + QString::fromStdString(IntToStr(count));
}

}  // namespace valmo
