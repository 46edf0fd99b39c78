// The device query of TVideo4L2: opening a device node alone, texts about the
// open device, and the control descriptions.
#include "capture/Video4L2.h"

#include "shared/format.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// A driver that ignores the index could make an enumeration endless; no real
// device lists this many entries.
constexpr std::uint32_t MaxEnumeration = 4096;

// One query as a whole: the nested enumerations of formats, sizes and
// intervals together ask for at most this many entries and take at most
// this long; a device beyond either is refused. Real cameras list a few
// hundred entries in a few milliseconds.
constexpr std::uint32_t MaxQueryEntries = 16384;
constexpr std::chrono::milliseconds MaxQueryTime{1000};

// Counts the enumeration calls of one query against both limits.
class QueryBudget {
public:
    void Spend()
    {
        if (++entries_ > MaxQueryEntries || std::chrono::steady_clock::now() - start_ > MaxQueryTime)
            throw EVideo4L2Error("device query exceeded its limits");
    }

private:
    std::uint32_t entries_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

constexpr std::uint32_t BGR3 = v4l2_fourcc('B', 'G', 'R', '3');

// A fixed-size character field up to its first zero byte.
template <std::size_t N>
std::string Field(const std::uint8_t (&chars)[N])
{
    std::size_t length = 0;
    while (length < N && chars[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(chars), length);
}

template <std::size_t N>
std::string Field(const char (&chars)[N])
{
    std::size_t length = 0;
    while (length < N && chars[length] != 0)
        ++length;
    return std::string(chars, length);
}

std::string Dec(std::int64_t value)
{
    return valmo::IntToStr(value);
}

// Calls query for each control description in driver order, starting at the
// first control and going on from the last returned id, until the driver says
// no more or visit returns false. Returns how many controls were visited.
template <typename Query, typename Visit>
std::size_t ForEachControl(Query&& query, Visit&& visit)
{
    std::size_t count = 0;
    std::uint32_t id = V4L2_CTRL_FLAG_NEXT_CTRL;
    std::uint32_t last = 0;
    for (std::uint32_t n = 0; n < MaxEnumeration; ++n) {
        v4l2_queryctrl control{};
        control.id = id;
        if (query(control) != 0)
            break;
        if (n > 0 && control.id <= last)
            break;  // a driver that does not advance would repeat forever
        last = control.id;
        if (!visit(control, count))
            break;
        ++count;
        id = control.id | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return count;
}

std::string ErrorText(int error)
{
    char buffer[256] = {};
    // The GNU variant returns the message, which need not be in the buffer.
    const char* message = ::strerror_r(error, buffer, sizeof buffer);
    return message ? std::string(message) : std::string();
}

}  // namespace

void TVideo4L2::OpenHandle()
{
    if (handle_.valid())
        return;
    OpenDevice();
}

void TVideo4L2::CloseHandle()
{
    if (!handle_.valid())
        return;  // nothing open: Active keeps its value
    if (active_) {
        SetActive(false);  // stops the capture thread before its descriptor goes
        return;
    }
    handle_.reset();
}

void TVideo4L2::QueryDeviceInfo(QString& Text, int Kind)
{
    std::string text = Text.toStdString();
    QueryDeviceInfo(text, Kind);
    Text = QString::fromStdString(text);
}

void TVideo4L2::QueryDeviceInfo(std::string& Text, int Kind)
{
    // The handle is checked first: a closed or broken one gives its error
    // text whatever the kind.
    const int flags = ::fcntl(handle_.get(), F_GETFL);
    if (flags == -1) {
        const int error = errno;
        Text = "E:" + Dec(error) + " " + ErrorText(error);
        return;
    }
    if (Kind < 0 || Kind > 6)
        return;

    QueryBudget budget;
    auto queryControl = [this, &budget](v4l2_queryctrl& control) {
        budget.Spend();
        return Ioctl(VIDIOC_QUERYCTRL, &control);
    };

    // Formats in driver order, until the driver says no more.
    auto forEachFormat = [this, &budget](auto&& visit) {
        for (std::uint32_t index = 0; index < MaxEnumeration; ++index) {
            budget.Spend();
            v4l2_fmtdesc format{};
            format.index = index;
            format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (Ioctl(VIDIOC_ENUM_FMT, &format) != 0)
                return;
            visit(format);
        }
    };
    auto forEachSize = [this, &budget](std::uint32_t code, auto&& visit) {
        for (std::uint32_t index = 0; index < MaxEnumeration; ++index) {
            budget.Spend();
            v4l2_frmsizeenum size{};
            size.index = index;
            size.pixel_format = code;
            if (Ioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                return;
            visit(size);
        }
    };

    std::string text;
    switch (Kind) {
    case 0:
        text = "H:" + Dec(flags);
        break;

    case 1: {
        v4l2_capability cap{};
        if (Ioctl(VIDIOC_QUERYCAP, &cap) != 0) {
            text = "Error";
            break;
        }
        text = Field(cap.card) + InfoSeparator + Field(cap.bus_info) + InfoSeparator + Field(cap.driver)
            + InfoSeparator + Hex8(cap.version) + " " + Hex8(cap.capabilities) + "\n";
        break;
    }

    case 2:
        forEachFormat([&](const v4l2_fmtdesc& format) {
            text += Field(format.description) + InfoSeparator + Dec(format.type) + InfoSeparator
                + Dec(format.flags) + "\n";
        });
        break;

    case 3:
        forEachFormat([&](const v4l2_fmtdesc& format) {
            const std::string description = Field(format.description);
            forEachSize(format.pixelformat, [&](const v4l2_frmsizeenum& size) {
                if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                    text += description + " 1 " + Dec(size.discrete.width) + " " + Dec(size.discrete.height) + "\n";
                else if (size.type == V4L2_FRMSIZE_TYPE_STEPWISE)
                    text += description + " 3 " + Dec(size.stepwise.max_width) + " "
                        + Dec(size.stepwise.max_height) + "\n";
            });
        });
        break;

    case 4:
        forEachFormat([&](const v4l2_fmtdesc& format) {
            if (format.pixelformat != BGR3)
                return;
            const std::string lead = Field(format.description) + " - ";
            forEachSize(format.pixelformat, [&](const v4l2_frmsizeenum& size) {
                if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                    text += lead + Dec(size.discrete.width) + "\xC3\x97" + Dec(size.discrete.height) + "\n";
                } else if (size.type == V4L2_FRMSIZE_TYPE_STEPWISE) {
                    const std::uint32_t w = size.stepwise.max_width;
                    const std::uint32_t h = size.stepwise.max_height;
                    text += lead + "1280*720\n";
                    text += lead + "640*480\n";
                    text += lead + Dec(w) + ":" + Dec(h) + "\n";
                    text += lead + Dec(w / 2) + ":" + Dec(h / 2) + "\n";
                    text += lead + Dec(w / 4) + ":" + Dec(h / 4) + "\n";
                }
            });
        });
        break;

    case 5:
        forEachFormat([&](const v4l2_fmtdesc& format) {
            const std::string description = Field(format.description);
            forEachSize(format.pixelformat, [&](const v4l2_frmsizeenum& size) {
                // The first two words of the size union.
                const std::uint32_t first = size.discrete.width;
                const std::uint32_t second = size.discrete.height;
                text += description + " " + Dec(size.type) + " " + Dec(first) + " " + Dec(second) + " * \n";
                // Intervals belong to a real frame size: for a range, its largest.
                std::uint32_t width = first;
                std::uint32_t height = second;
                if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
                    width = size.stepwise.max_width;
                    height = size.stepwise.max_height;
                }
                for (std::uint32_t index = 0; index < MaxEnumeration; ++index) {
                    budget.Spend();
                    v4l2_frmivalenum interval{};
                    interval.index = index;
                    interval.pixel_format = format.pixelformat;
                    interval.width = width;
                    interval.height = height;
                    if (Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0)
                        break;
                    text += "  @ " + Dec(interval.type) + " " + Dec(interval.discrete.numerator) + " "
                        + Dec(interval.discrete.denominator) + "\n";
                }
            });
        });
        break;

    case 6:
        ForEachControl(queryControl, [&](const v4l2_queryctrl& control, std::size_t) {
            text += Field(control.name) + InfoSeparator + Dec(control.type) + InfoSeparator + "["
                + Dec(control.minimum) + " .. " + Dec(control.maximum) + "][" + Dec(control.step) + "]"
                + InfoSeparator + Dec(control.flags) + "\n";
            return true;
        });
        break;
    }
    Text = text;
}

void TVideo4L2::EnumerateControls()
{
    if (!handle_.valid())
        return;

    auto queryControl = [this](v4l2_queryctrl& control) { return Ioctl(VIDIOC_QUERYCTRL, &control); };

    const std::size_t count = ForEachControl(queryControl, [this](const v4l2_queryctrl& control, std::size_t) {
        if (Log)
            Log->append(QString::fromStdString(Field(control.name))
                        + valmo::Format(" (%d): [%d, %d]", {static_cast<int>(control.type), control.minimum,
                                                            control.maximum}));
        return true;
    });

    Controls.assign(count, v4l2_queryctrl{});
    const std::size_t stored = ForEachControl(queryControl, [this, count](const v4l2_queryctrl& control, std::size_t index) {
        if (index >= count)
            return false;
        Controls[index] = control;
        return true;
    });
    // A device that lost a control between the passes leaves no empty records.
    Controls.resize(stored);
}
