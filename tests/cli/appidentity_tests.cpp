// The program's icon: the installed files beside the executable, or the
// copies compiled into the program.
#include "cli/appidentity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

// An installation tree <root>/bin with the icon sizes given, each a plain
// square of `colour`.
void MakeInstall(const QTemporaryDir& root, std::initializer_list<int> sizes, QRgb colour)
{
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    for (int size : sizes) {
        const QString dir = QStringLiteral("share/icons/hicolor/%1x%1/apps").arg(size);
        ASSERT_TRUE(QDir(root.path()).mkpath(dir));
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(root.filePath(dir + QStringLiteral("/valmo.png"))));
    }
}

TEST(AppIdentity, InstalledIconFilesAreFoundFromTheBinFolderLargestFirst)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    MakeInstall(root, {48, 256}, qRgb(255, 0, 0));
    const QString hicolor = QDir(root.path()).canonicalPath() + QStringLiteral("/share/icons/hicolor/");
    EXPECT_EQ(valmo::InstalledIconFiles(QDir(root.path()).canonicalPath() + QStringLiteral("/bin")),
              (QStringList{hicolor + QStringLiteral("256x256/apps/valmo.png"),
                           hicolor + QStringLiteral("48x48/apps/valmo.png")}));
}

TEST(AppIdentity, InstalledIconIsUsed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    MakeInstall(root, {48, 128, 256}, qRgb(255, 0, 0));
    const QIcon icon = valmo::ApplicationIcon(root.filePath(QStringLiteral("bin")));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{256, 256}, {128, 128}, {48, 48}}));
    EXPECT_EQ(icon.pixmap(48).toImage().pixel(24, 24), qRgb(255, 0, 0));
}

TEST(AppIdentity, BuildFolderFallsBackToTheCompiledInIcon)
{
    QTemporaryDir root;  // a bin folder without share/ beside it
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    EXPECT_TRUE(valmo::InstalledIconFiles(root.filePath(QStringLiteral("bin"))).isEmpty());
    const QIcon icon = valmo::ApplicationIcon(root.filePath(QStringLiteral("bin")));
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{256, 256}, {128, 128}, {48, 48}}));
    // The compiled-in icon is the real one: opaque in its middle, transparent
    // in its rounded corner.
    const QImage image = icon.pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(24, 24)), 255);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

}  // namespace
