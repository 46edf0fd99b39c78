// The main window, headless: closing, with and without a camera or unsaved work.
#include "main_window_support.h"

// ---------------------------------------------------------------------------
// Closing

TEST_F(MainWindowTest, CloseWithoutCameraAsksNothing)
{
    FakeCamera camera;
    CameraWindowHandle = &camera;
    w->show();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{11}));  // sent, already handled
}

TEST_F(MainWindowTest, CloseWithCameraAsksAndNoKeepsRunning)
{
    FakeCamera camera;
    camera.setProperty("cameraConnected", true);
    CameraWindowHandle = &camera;
    w->show();
    answer = QMessageBox::No;
    EXPECT_FALSE(w->close());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, QStringLiteral("Do you want to terminate application?"));
    EXPECT_EQ(questions[0].title, QStringLiteral("VALMO"));
    EXPECT_EQ(questions[0].icon, QMessageBox::Question);
    EXPECT_EQ(questions[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(questions[0].defaultButton, QMessageBox::No);
    EXPECT_TRUE(w->isVisible());
    ProcessMessages();
    EXPECT_TRUE(camera.codes.empty());

    answer = QMessageBox::Yes;
    EXPECT_TRUE(w->close());
    EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{11}));
}

// A camera window whose save as default succeeds or fails.
class SavingCamera : public FakeCamera {
public:
    bool saves = false;

    bool event(QEvent* e) override
    {
        const bool handled = FakeCamera::event(e);
        if (saves && !codes.empty() && codes.back() == CAM_SAVE_DEFAULT)
            CalibrationUnsaved = false;
        return handled;
    }
};

// With a calibration not yet saved the question is asked even without a
// camera, says so, and offers to save as default first.
TEST_F(MainWindowTest, CloseWithUnsavedCalibrationOffersToSave)
{
    for (bool connected : {false, true}) {
        SavingCamera camera;
        camera.setProperty("cameraConnected", connected);
        CameraWindowHandle = &camera;
        w->show();
        CalibrationUnsaved = true;
        questions.clear();
        answer = QMessageBox::No;
        EXPECT_FALSE(w->close()) << connected;
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(questions[0].text.startsWith(QStringLiteral("Do you want to terminate application?\n\n")));
        EXPECT_TRUE(questions[0].text.contains(QStringLiteral("since they were last saved")));
        EXPECT_EQ(questions[0].title, QStringLiteral("VALMO"));
        EXPECT_EQ(questions[0].icon, QMessageBox::Question);
        EXPECT_EQ(questions[0].buttons, QMessageBox::Save | QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(questions[0].defaultButton, QMessageBox::No);
        EXPECT_TRUE(camera.codes.empty());

        // A save that fails (and says so itself) keeps the program open.
        answer = QMessageBox::Save;
        EXPECT_FALSE(w->close());
        EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{CAM_SAVE_DEFAULT}));
        // One that succeeds closes.
        camera.codes.clear();
        camera.saves = true;
        EXPECT_TRUE(w->close());
        EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{CAM_SAVE_DEFAULT, CAM_FREE}));
        EXPECT_FALSE(CalibrationUnsaved);

        // Yes closes without saving.
        camera.codes.clear();
        w->show();
        CalibrationUnsaved = true;
        answer = QMessageBox::Yes;
        EXPECT_TRUE(w->close());
        EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{CAM_FREE}));
        CalibrationUnsaved = false;
    }
}

TEST_F(MainWindowTest, UseCalibrationCurveCountsAsAnUnsavedChange)
{
    CalibrationUnsaved = false;
    action("usecalcumn")->trigger();
    EXPECT_TRUE(CalibrationUnsaved);
    CalibrationUnsaved = false;
}

TEST_F(MainWindowTest, CloseMenuEndsTheMessageLoopWithoutAsking)
{
    FakeCamera camera;
    camera.setProperty("cameraConnected", true);
    CameraWindowHandle = &camera;
    w->show();  // a shown window would be asked to close by a plain quit
    QTimer::singleShot(0, w.get(), [this] { action("closemn")->trigger(); });
    QTimer guard;  // a loop that does not end fails instead of hanging
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(camera.codes.empty());
}
