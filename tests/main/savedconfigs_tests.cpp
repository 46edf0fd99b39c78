// The saved-configurations submenu and the Help menu's folder and web page
// commands on a headless main window; a stand-in camera window records the
// posted commands.
#include "export_window_support.h"

#include "main/webpage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

using namespace valmo;

namespace {

// Stands in for the camera window: records each command with the
// configuration file current when it arrives.
class FakeCamera : public QObject {
public:
    // A code alone cannot show whether it arrived before or after ConfigFile changed, so the file
    // name is stored next to it.
    struct Command {
        std::intptr_t code;
        QString configFile;
    };
    std::vector<Command> commands;

    std::vector<std::intptr_t> codes() const
    {
        std::vector<std::intptr_t> c;
        for (const Command& m : commands)
            c.push_back(m.code);
        return c;
    }

    // Posted messages reach a QObject through event(). Each WindowMessage is reported as handled,
    // even one that is not recorded; other events keep the QObject behaviour.
    bool event(QEvent* e) override
    {
        if (e->type() == WindowMessage::eventType()) {
            const auto* m = static_cast<WindowMessage*>(e);
            // wParam carries the command code. ConfigFile is read on delivery, not when the
            // message was posted, so a test can tell which configuration a command would have
            // worked with.
            if (m->msg() == MSG_CAMERA_COMMAND)
                commands.push_back({m->wParam(), ConfigFile});
            return true;
        }
        return QObject::event(e);
    }
};

// Creates missing parent folders first, because QFile::open does not. ASSERT_TRUE needs a function
// returning void, and on failure it leaves Touch alone: the calling test runs on.
void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Program]\n");
}

class SavedConfigsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(home.isValid());
        ConfigFolder = home.filePath(QStringLiteral(".config/corvanta/valmo"));
        ASSERT_TRUE(QDir().mkpath(ConfigFolder));
        // The default file is a name here and is not created on disk. ConfigFile starts equal to
        // it, so a test sees a load as a changed ConfigFile and a refused one as no change.
        DefaultConfigFile = ConfigFolder + QStringLiteral("/Default.valmo");
        ConfigFile = DefaultConfigFile;
        CameraWindowHandle = &camera;
    }

    QMenu* submenu() const { return child<QMenu>("MenuItem24"); }
    // Sends the signal a QMenu gives just before it shows, so the listing is rebuilt without a
    // window popping up.
    void open() const { emit submenu()->aboutToShow(); }
    QStringList captions() const
    {
        QStringList c;
        for (const QAction* a : submenu()->actions())
            c << a->text();
        return c;
    }
    // The position counts within the current listing; after another open() the same number may
    // mean a different file.
    QAction* item(int i) const { return submenu()->actions().at(i); }
    QString Status() const { return child<QStatusBar>("StstBar")->currentMessage(); }
    // Delivers posted messages without running an event loop, so timers do not fire. The repeats
    // leave room for messages that a handler posts in turn.
    void settle() const
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

    // Deleted with its contents when the fixture goes. googletest builds a new fixture for each
    // test, so files made by one test are not listed in the next.
    QTemporaryDir home;
    FakeCamera camera;
};

}  // namespace

TEST_F(SavedConfigsTest, SubmenuListsTheCfgFilesSortedOnEveryOpening)
{
    // b is made before a to show that the list is sorted. The text file tests the filter on the
    // extension, and sub/c.cfg shows that subfolders are not searched.
    Touch(ConfigFolder + QStringLiteral("/b.cfg"));
    Touch(ConfigFolder + QStringLiteral("/a.cfg"));
    Touch(ConfigFolder + QStringLiteral("/notes.txt"));
    Touch(ConfigFolder + QStringLiteral("/sub/c.cfg"));
    // The files already exist, but the listing is made on opening, so until then the submenu holds
    // its placeholder.
    EXPECT_EQ(captions(), QStringList{QStringLiteral("No saved configurations found!")});

    open();
    EXPECT_EQ(captions(), (QStringList{QStringLiteral(" a.cfg"), QStringLiteral(" b.cfg")}));
    EXPECT_EQ(Status(), ConfigFolder + QStringLiteral(" Found: 2"));
    // Each item carries its position in the listing as data; that number, not the caption, leads
    // back to the file.
    EXPECT_EQ(item(0)->data().toInt(), 0);
    EXPECT_EQ(item(1)->data().toInt(), 1);

    // Files added or removed while running show up at the next opening.
    Touch(ConfigFolder + QStringLiteral("/C.cfg"));
    QFile::remove(ConfigFolder + QStringLiteral("/a.cfg"));
    open();
    // Sorting ignores case: by character code "C.cfg" would come before "b.cfg".
    EXPECT_EQ(captions(), (QStringList{QStringLiteral(" b.cfg"), QStringLiteral(" C.cfg")}));
    EXPECT_EQ(Status(), ConfigFolder + QStringLiteral(" Found: 2"));
}

TEST_F(SavedConfigsTest, StartUpMessageListsTheConfigurations)
{
    Touch(ConfigFolder + QStringLiteral("/a.cfg"));
    // The message makes the same listing without the submenu being opened. It is posted, so
    // nothing has changed before settle().
    PostMessage(w.get(), MSG_MAIN_VIEW, VIEW_LIST_CONFIGS, 0);
    settle();
    EXPECT_EQ(captions(), QStringList{QStringLiteral(" a.cfg")});
    EXPECT_EQ(Status(), ConfigFolder + QStringLiteral(" Found: 1"));
}

TEST_F(SavedConfigsTest, EmptyOrMissingFolderListsNothing)
{
    // Only the disabled placeholder: a submenu shown without any item would
    // not open again.
    const QStringList placeholder{QStringLiteral("No saved configurations found!")};
    open();
    EXPECT_EQ(captions(), placeholder);
    EXPECT_FALSE(item(0)->isEnabled());
    EXPECT_EQ(Status(), ConfigFolder + QStringLiteral(" Found: 0"));

    // This folder is never created. A missing folder must give the same result as an empty one,
    // and the status still names it.
    ConfigFolder = home.filePath(QStringLiteral("gone"));
    open();
    EXPECT_EQ(captions(), placeholder);
    EXPECT_EQ(Status(), ConfigFolder + QStringLiteral(" Found: 0"));
}

TEST_F(SavedConfigsTest, OpensAgainAfterItWasShownEmpty)
{
    // A real popup instead of open(), since the test is about whether Qt shows the menu a second
    // time.
    submenu()->popup(QPoint(10, 10));  // lists on showing
    ASSERT_TRUE(QTest::qWaitFor([this] { return submenu()->isVisible(); }, 5000));
    EXPECT_EQ(captions(), QStringList{QStringLiteral("No saved configurations found!")});
    submenu()->hide();

    Touch(ConfigFolder + QStringLiteral("/saved.cfg"));
    submenu()->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([this] { return submenu()->isVisible(); }, 5000));
    EXPECT_EQ(captions(), QStringList{QStringLiteral(" saved.cfg")});
    // The placeholder was disabled; a real entry that takes its place must not inherit that state.
    EXPECT_TRUE(item(0)->isEnabled());
    submenu()->hide();
    // Removed again: the placeholder comes back, still disabled.
    QFile::remove(ConfigFolder + QStringLiteral("/saved.cfg"));
    open();
    EXPECT_EQ(captions(), QStringList{QStringLiteral("No saved configurations found!")});
    EXPECT_FALSE(item(0)->isEnabled());
}

TEST_F(SavedConfigsTest, NoAnswerChangesNothing)
{
    Touch(ConfigFolder + QStringLiteral("/a.cfg"));
    open();
    // The reply is set before the trigger because the question is answered while trigger() runs.
    answer = QMessageBox::No;
    item(0)->trigger();
    settle();

    ASSERT_EQ(messages.size(), 1u);
    const QString path = ConfigFolder + QStringLiteral("/a.cfg");
    EXPECT_EQ(messages[0].title, QStringLiteral("VALMO"));
    EXPECT_EQ(messages[0].text, QStringLiteral("Do you want to load configuration?\n\n") + path);
    EXPECT_EQ(messages[0].icon, QMessageBox::Question);
    EXPECT_EQ(messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(camera.commands.empty());
    EXPECT_EQ(ConfigFile, DefaultConfigFile);
}

TEST_F(SavedConfigsTest, YesDisconnectsThenLoadsThenReadsControls)
{
    Touch(ConfigFolder + QStringLiteral("/a.cfg"));
    Touch(ConfigFolder + QStringLiteral("/b.cfg"));
    open();
    answer = QMessageBox::Yes;
    item(1)->trigger();
    settle();

    const QString path = ConfigFolder + QStringLiteral("/b.cfg");
    EXPECT_EQ(ConfigFile, path);
    // ASSERT, not EXPECT: the lines below index the recorded commands and would read past the end
    // of a shorter list.
    ASSERT_EQ(camera.codes(), (std::vector<std::intptr_t>{CAM_DISCONNECT, CAM_INIT, CAM_READ_CONTROLS}));
    // The disconnect runs with the old file, the start-up command with the new one.
    EXPECT_EQ(camera.commands[0].configFile, DefaultConfigFile);
    EXPECT_EQ(camera.commands[1].configFile, path);
}

TEST_F(SavedConfigsTest, NamesWithSpacesQuotesAndNonAsciiAreListedAndLoadedAsTheyAre)
{
    const QStringList names = {QStringLiteral("lamp \"blue\" 2.cfg"), QStringLiteral("R&D.cfg"),
                               QStringLiteral("\u017Eiarovka \u010Dierna.cfg")};
    for (const QString& n : names)
        Touch(ConfigFolder + QLatin1Char('/') + n);
    open();
    // Qt takes a single & in a menu text as the mark of a shortcut letter, so the caption doubles
    // it: "R&D.cfg" is shown from "R&&D.cfg".
    ASSERT_EQ(captions(), (QStringList{QStringLiteral(" lamp \"blue\" 2.cfg"), QStringLiteral(" R&&D.cfg"),
                                       QStringLiteral(" \u017Eiarovka \u010Dierna.cfg")}));
    answer = QMessageBox::Yes;
    for (int i = 0; i < 3; ++i) {
        item(i)->trigger();
        settle();
        // The path must come from ConfigList. One rebuilt from the caption would carry the leading
        // space and the doubled &, and the file would not be found.
        EXPECT_EQ(ConfigFile, ConfigList[i]);
        EXPECT_TRUE(QFileInfo::exists(ConfigFile)) << ConfigFile.toStdString();
    }
    EXPECT_EQ(ConfigFile, ConfigFolder + QStringLiteral("/\u017Eiarovka \u010Dierna.cfg"));
}

TEST_F(SavedConfigsTest, DefaultConfigurationAfterASavedOne)
{
    Touch(ConfigFolder + QStringLiteral("/a.cfg"));
    open();
    answer = QMessageBox::Yes;
    item(0)->trigger();
    settle();
    ASSERT_EQ(ConfigFile, ConfigFolder + QStringLiteral("/a.cfg"));
    // Drops what the first load recorded, so that the checks below see the commands and questions
    // of the default configuration alone.
    camera.commands.clear();
    messages.clear();

    action("MenuItem35")->trigger();
    settle();
    EXPECT_EQ(ConfigFile, DefaultConfigFile);
    EXPECT_TRUE(messages.empty());  // no question
    // Unlike loading a saved file, this sends no CAM_READ_CONTROLS.
    ASSERT_EQ(camera.codes(), (std::vector<std::intptr_t>{CAM_DISCONNECT, CAM_INIT}));
    EXPECT_EQ(camera.commands[0].configFile, ConfigFolder + QStringLiteral("/a.cfg"));
    EXPECT_EQ(camera.commands[1].configFile, DefaultConfigFile);
}

TEST_F(SavedConfigsTest, ItemOfAnOlderListingDoesNothing)
{
    Touch(ConfigFolder + QStringLiteral("/a.cfg"));
    Touch(ConfigFolder + QStringLiteral("/b.cfg"));
    open();
    // The pointer is used again after the relisting, so rebuilding the submenu must not destroy
    // its old actions at once.
    QAction* stale = item(1);
    QFile::remove(ConfigFolder + QStringLiteral("/b.cfg"));
    open();  // ConfigList now holds a.cfg only
    answer = QMessageBox::Yes;
    // The item still carries position 1, but ConfigList now has one entry, at 0. The range check
    // has to come before the question, hence no message either.
    stale->trigger();
    settle();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(camera.commands.empty());
    EXPECT_EQ(ConfigFile, DefaultConfigFile);
}

TEST_F(SavedConfigsTest, FolderAndWebPageOpenWithTheDesktop)
{
    // A space, quotes and a non-ASCII letter would be damaged if the path were pasted into a URL
    // string or a command line. The folder need not exist for this check.
    ConfigFolder = home.filePath(QStringLiteral("my \"configs\" \u010D"));
    action("MenuItem33")->trigger();
    action("MenuItem34")->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(ConfigFolder));
    EXPECT_EQ(opened[0].toLocalFile(), ConfigFolder);
    EXPECT_EQ(opened[1], QUrl(WebPageAddress));

    // Only a web address is handed to the desktop.
    const QString saved = WebPageAddress;
    for (const char* address : {"file:///etc/passwd", "", "not a url at all"}) {
        WebPageAddress = QString::fromLatin1(address);
        action("MenuItem34")->trigger();
    }
    // WebPageAddress is global, so it is put back for whatever runs later in this process.
    WebPageAddress = saved;
    // Still the two from above: none of the three addresses was passed on.
    EXPECT_EQ(opened.size(), 2u);
}
