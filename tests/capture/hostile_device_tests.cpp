// Devices that misbehave on purpose, played by a stand-in libv4l2.
#include "capture_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

// Loads the hostile stand-in in a component and sets its behaviour; both
// are undone at the end of the test.
class HostileDevice : public ::testing::Test {
protected:
    void Use(const char* mode)
    {
        ::setenv("VALMO_HOSTILE_V4L2", mode, 1);
        TVideo4L2::SetLibV4l2FileNameForTests(VALMO_HOSTILE_LIBV4L2);
    }
    void TearDown() override
    {
        TVideo4L2::SetLibV4l2FileNameForTests("");
        ::unsetenv("VALMO_HOSTILE_V4L2");
    }
    static double Seconds(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
};

}  // namespace

TEST_F(HostileDevice, EndlessListsAreRefusedWithinASecond)
{
    // Lists that ignore the index: 4096 formats x 4096 sizes would be 16.8
    // million lines. "slow" makes every entry take 5 ms, so the time limit
    // ends it rather than the count.
    for (const char* mode : {"endless", "slow"}) {
        SCOPED_TRACE(mode);
        Use(mode);
        TVideo4L2 vid;
        vid.SetUseLibV4l(true);
        vid.SetDevice("/dev/valmo-hostile");
        vid.OpenHandle();
        // The nested lists (formats x sizes, x intervals); a single list ends
        // at 4096 entries of its own.
        for (int kind : {3, 4, 5}) {
            const auto start = std::chrono::steady_clock::now();
            std::string text = "untouched";
            try {
                vid.QueryDeviceInfo(text, kind);
                ADD_FAILURE() << "no exception for kind " << kind;
            } catch (const EVideo4L2Error& e) {
                EXPECT_EQ(std::string(e.what()), "device query exceeded its limits");
            }
            EXPECT_LT(Seconds(start), 1.5) << "kind " << kind;
            EXPECT_TRUE(text == "untouched") << "kind " << kind << " changed the text";
        }
        vid.CloseHandle();
    }
}

TEST_F(HostileDevice, FrameSizeThatWrapsIsRefused)
{
    // 4294967295 x 1431655766 pixels of three bytes wrap a 64-bit product to
    // 4294967294, which the buffers claim to hold.
    Use("hugeframe");
    TVideo4L2 vid;
    vid.SetUseLibV4l(true);
    capture_test::Configure(vid, "/dev/valmo-hostile");
    QStringList log;
    vid.Log = &log;
    bool framed = false;
    vid.OnFrame = [&](TVideo4L2*, const std::uint8_t*) { framed = true; };
    vid.SetActive(true);
    EXPECT_LT(vid.Handle(), 0);
    EXPECT_FALSE(vid.HasCaptureThread());
    EXPECT_EQ(log, QStringList({"device returned a frame size no buffer can hold"}));
    capture_test::RunEventsFor(50);
    EXPECT_FALSE(framed);
}
