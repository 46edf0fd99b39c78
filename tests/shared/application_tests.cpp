// The application object: an exception thrown by an event handler is shown
// in an error box and the program goes on. Has its own entry point, so the
// application object under test is the one the process runs with.
#include "shared/application.h"
#include "shared/dialogs.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

using namespace valmo;

namespace {

class Thrower : public QObject {
public:
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++handled;
            throw std::runtime_error("could not set desired frame rate");
        }
        if (e->type() == QEvent::Type(QEvent::User + 1)) {
            ++handled;
            throw 42;
        }
        return QObject::event(e);
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dialogs().message = [this](const MessageRequest& r) {
            shown.push_back(r);
            return QMessageBox::Ok;
        };
    }
    void TearDown() override { ResetDialogs(); }
    std::vector<MessageRequest> shown;
};

}  // namespace

TEST_F(ApplicationTest, ExceptionFromAHandlerIsShownAndTheLoopGoesOn)
{
    ASSERT_NE(qobject_cast<Application*>(QCoreApplication::instance()), nullptr);
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 1)));
    // The loop runs on after both and ends when asked.
    QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(thrower.handled, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "VALMO Error");
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].text, "could not set desired frame rate");
    EXPECT_EQ(shown[1].text, "Unknown error");
}

TEST_F(ApplicationTest, DeliverGuardedPassesTheResultThrough)
{
    EXPECT_TRUE(DeliverGuarded([] { return true; }));
    EXPECT_FALSE(DeliverGuarded([] { return false; }));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw std::logic_error("x"); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "x");
}

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
