// The order and arguments of the capture component's device calls while it
// starts and stops streaming, recorded by a stand-in libv4l2 that passes
// every call on to the simulated camera.
#include "capture_test_util.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

using capture_test::Configure;
using capture_test::RegisteredCamera;
using capture_test::WaitUntil;

namespace {

// The recording library as the component loads it; the same copy is reached
// here through dlopen.
class Recorder {
public:
    Recorder()
    {
        handle_ = ::dlopen(VALMO_RECORDING_V4L2, RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            return;
        attach_ = reinterpret_cast<void (*)(const TDeviceCalls*, const char*)>(::dlsym(handle_, "recording_v4l2_attach"));
        count_ = reinterpret_cast<int (*)()>(::dlsym(handle_, "recording_v4l2_count"));
        entry_ = reinterpret_cast<const char* (*)(int)>(::dlsym(handle_, "recording_v4l2_entry"));
        TVideo4L2::SetLibV4l2FileNameForTests(VALMO_RECORDING_V4L2);
    }
    ~Recorder()
    {
        TVideo4L2::SetLibV4l2FileNameForTests({});
        if (handle_)
            ::dlclose(handle_);
    }
    bool ok() const { return handle_ && attach_ && count_ && entry_; }
    void attach(const std::string& realPath) { attach_(&valmo::SimulatedCamera::DeviceCalls(), realPath.c_str()); }
    std::vector<std::string> calls() const
    {
        std::vector<std::string> lines;
        for (int i = 0, n = count_(); i < n; ++i)
            lines.emplace_back(entry_(i));
        return lines;
    }

private:
    void* handle_ = nullptr;
    void (*attach_)(const TDeviceCalls*, const char*) = nullptr;
    int (*count_)() = nullptr;
    const char* (*entry_)(int) = nullptr;
};

// "QUERYBUF ... -> offset=N": N.
std::string OffsetOf(const std::string& querybuf)
{
    const auto at = querybuf.find("-> offset=");
    return at == std::string::npos ? std::string("?") : querybuf.substr(at + 10);
}

}  // namespace

TEST(CaptureSetUp, DeviceCallsInTheirOrderWithTheirArguments)
{
    for (const bool bayer : {false, true}) {
        SCOPED_TRACE(bayer ? "Bayer mode" : "plain");
        Recorder recorder;
        ASSERT_TRUE(recorder.ok()) << ::dlerror();
        RegisteredCamera camera({}, bayer ? "-bayer" : "");
        recorder.attach(camera.path());
        {
            TVideo4L2 vid(nullptr);
            vid.SetUseLibV4l(true);
            // A path the simulated driver does not know: only the recorder
            // reaches the camera.
            Configure(vid, QStringLiteral("/dev/valmo-recorded"), 640, 480, 15);
            vid.SetBayerMode(bayer);
            vid.SetActive(true);
            ASSERT_GE(vid.Handle(), 0);
            ASSERT_TRUE(WaitUntil([&camera] { return camera->DequeueCalls() > 0; }));
            vid.SetActive(false);
        }
        const std::vector<std::string> calls = recorder.calls();
        std::vector<std::string> expected = {
            "open flags=O_RDWR",
            "S_FMT type=1 640x480 BGR3 field=0",
            "S_PARM type=1 1/15",
            "REQBUFS count=4 type=1 memory=1",
        };
        for (int i = 0; i < 4; ++i) {
            const std::size_t at = expected.size();
            const std::string query = "QUERYBUF index=" + std::to_string(i) + " type=1 memory=1";
            ASSERT_GT(calls.size(), at + 1);
            EXPECT_EQ(calls[at].substr(0, query.size()), query);
            expected.push_back(calls[at]);
            // Mapped read-only and shared, at the offset the driver gave.
            expected.push_back("mmap prot=READ flags=SHARED offset=" + OffsetOf(calls[at]));
        }
        for (int i = 0; i < 4; ++i)
            expected.push_back("QBUF index=" + std::to_string(i) + " type=1 memory=1");
        if (bayer) {
            expected.push_back("S_CTRL 0800000E=1");
            expected.push_back("S_CTRL 0800000F=0");
        }
        expected.push_back("STREAMON type=1");
        ASSERT_GE(calls.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(expected.size())),
                  expected);
        // Streaming then: dequeue and queue back; stopping ends with
        // STREAMOFF, four unmaps and the close, in that order.
        EXPECT_EQ(calls[expected.size()], "DQBUF type=1 memory=1");
        std::vector<std::string> tail(calls.end() - 6, calls.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"STREAMOFF type=1", "munmap", "munmap", "munmap", "munmap",
                                                  "close"}));
        EXPECT_EQ(camera->OpenDescriptors(), 0);
        EXPECT_EQ(camera->LiveMappings(), 0);
    }
}
