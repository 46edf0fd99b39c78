// Alt+letter mnemonics of every window: a control's letter must never take
// the letter of a menu of the same window's menu bar.
#include "export_window_support.h"

#include "calibration/calibration.h"
#include "camera/kameroveOkno.h"
#include "shared/captiongroupbox.h"
#include "windows/KameraLive.h"
#include "windows/totalokno.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <map>
#include <set>

using namespace valmo;

namespace {

// The mnemonic letter of a caption ("" when it has none).
QString Letter(const QString& caption)
{
    // Gives the whole key sequence, for example "Alt+F" for "&File", which is why the tables below
    // are keyed that way.
    return QKeySequence::mnemonic(caption).toString();
}

struct Mnemonics {
    std::set<QString> menuBar;                     // letters of the menu-bar titles
    std::map<QString, QStringList> controls;       // letter -> controls that take it
};

// Takes the titles on the menu bar, not the entries inside the menus, and groups the controls of
// the whole widget tree by letter. A letter with more than one owner shows up as a list longer
// than one.
Mnemonics Collect(const QWidget* window)
{
    Mnemonics m;
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (const QAction* a : bar->actions())
            if (!Letter(a->text()).isEmpty())
                m.menuBar.insert(Letter(a->text()));
    const auto add = [&m](const QString& caption, const QString& name) {
        if (!Letter(caption).isEmpty())
            m.controls[Letter(caption)] << name;
    };
    // The title is read, not the caption. A CaptionGroupBox keeps the ampersand out of its title,
    // so the history box does not count as an owner of Alt+H.
    for (const QGroupBox* box : window->findChildren<QGroupBox*>())
        add(box->title(), box->objectName());
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        add(button->text(), button->objectName());
    // Qt treats the ampersand in a label as a shortcut only when the label has a buddy to pass the
    // focus to.
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy())
            add(label->text(), label->objectName());
    return m;
}

class MnemonicTest : public MainWindowFixture {};

}  // namespace

TEST_F(MnemonicTest, NoControlTakesTheLetterOfAMenu)
{
    Tcalokno calibration;
    Tkmokno camera;
    TkamLivef live;
    Tttotalokno totaliser;
    struct Window {
        const char* name;
        const QWidget* widget;
        // Letters two controls share (Alt cycles between them); no others.
        std::map<QString, QStringList> shared;
    };
    // An empty map means that no two controls of that window may share a letter. A new shared
    // letter has to be entered here with the object names of all its owners.
    const Window windows[] = {
        {"main", w.get(), {}},
        {"calibration", &calibration, {}},
        {"camera",
         &camera,
         {{"Alt+S", {"GroupBox1", "AutoLevelSubCB"}}, {"Alt+F", {"FlipStripCB", "FlipHorixontalCB"}}}},
        {"live", &live, {}},
        {"totaliser", &totaliser, {}},
    };
    for (const Window& win : windows) {
        const Mnemonics m = Collect(win.widget);
        for (const auto& [letter, owners] : m.controls) {
            EXPECT_EQ(m.menuBar.count(letter), 0u)
                << win.name << ": " << letter.toStdString() << " of " << owners.join(", ").toStdString()
                << " hides a menu";
            if (owners.size() > 1) {
                const auto known = win.shared.find(letter);
                // Must stop the test here, because the next lines read through the iterator.
                ASSERT_NE(known, win.shared.end())
                    << win.name << ": " << letter.toStdString() << " shared by " << owners.join(", ").toStdString();
                // Owners arrive as group boxes, then buttons, then labels; sorting makes the
                // comparison independent of that order.
                QStringList sortedOwners = owners, sortedKnown = known->second;
                sortedOwners.sort();
                sortedKnown.sort();
                EXPECT_EQ(sortedOwners, sortedKnown) << win.name;
            }
        }
    }
    // The main window's menus are all there to be reached.
    EXPECT_EQ(Collect(w.get()).menuBar, (std::set<QString>{"Alt+F", "Alt+M", "Alt+V", "Alt+C", "Alt+H"}));
    ResetSharedState();
}

TEST_F(MnemonicTest, HistoryCaptionKeepsItsUnderlinedLetter)
{
    auto* box = child<CaptionGroupBox>("fallgb");
    ASSERT_NE(box, nullptr);
    // The caption keeps the marker for drawing the underline, while title() has lost it and so
    // registers no shortcut with Qt.
    EXPECT_EQ(box->caption(), " &History of Camera Strip Mean ");
    EXPECT_EQ(box->title(), " History of Camera Strip Mean ");
    // A single ampersand is dropped, also at the end of the text, but the escaped pair stays a
    // pair.
    EXPECT_EQ(WithoutMnemonic("a &b && c&"), "a b && c");
}

TEST_F(MnemonicTest, AltHOpensTheHelpMenuEveryTime)
{
    w->show();
    w->activateWindow();
    // Qt matches shortcuts against the active window, so a key sent earlier could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* help = child<QMenu>("helpmn");
    // One press is not enough: when two widgets share a letter Qt moves between them, and the menu
    // could still open on some of the presses.
    for (int press = 0; press < 4; ++press) {
        QTest::keyClick(w.get(), Qt::Key_H, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([help] { return help->isVisible(); }, 2000)) << "press " << press;
        // The menu must be closed before the next press, or the open popup would receive the key.
        help->hide();
        ASSERT_TRUE(QTest::qWaitFor([help] { return !help->isVisible(); }, 2000));
    }
}
