#pragma once
// Helpers of the libFuzzer targets: reading the input as a sequence of
// small numbers and texts, and a stop that libFuzzer reports as a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

// Takes values off the front of the input; past its end every value is 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    bool Bool() { return (Byte() & 1) != 0; }
    // Bytes up to (not including) the next `end` byte, or the rest.
    std::string Text(char end = '\0')
    {
        std::string s;
        while (at_ < size_) {
            const char c = static_cast<char>(data_[at_++]);
            if (c == end)
                break;
            s += c;
        }
        return s;
    }
    std::string Rest()
    {
        std::string s(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return s;
    }
    bool Empty() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A broken oracle: printed and turned into a crash libFuzzer records.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "oracle failed: %s %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(cond, detail)                   \
    do {                                           \
        if (!(cond))                               \
            ::fuzz::Fail(#cond, (detail));         \
    } while (0)
