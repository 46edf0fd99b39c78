// The simulated camera's noise: the picture plus the table's values, limited
// to 0..255, whatever the length, the offset into the table and the values.
#include "capture/sim/SimNoise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace valmo;

TEST(SimNoise, SaturatedSumOfPictureAndTable)
{
    std::mt19937 random(7);
    std::vector<std::int8_t> table(NoiseTableSize);
    for (auto& v : table)
        v = static_cast<std::int8_t>(static_cast<int>(random() % 256) - 128);  // -128..127
    table[5] = -128;
    table[6] = 127;
    std::vector<std::uint8_t> picture(NoiseTableSize + 300);
    for (auto& b : picture)
        b = static_cast<std::uint8_t>(random());
    picture[0] = 0;
    picture[1] = 255;

    struct Case {
        std::size_t n;
        std::uint32_t offset;
    };
    // Short runs, runs that wrap around the table's end, more than a table.
    const Case cases[] = {{0, 0}, {1, 5}, {15, 0}, {17, 3}, {100, NoiseTableSize - 40},
                          {NoiseTableSize + 300, 0}, {NoiseTableSize + 300, 123457}, {33, 0xFFFFFFF0u}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(c.n + 1, 0x77);
        AddNoise(picture.data(), out.data(), c.n, table.data(), c.offset);
        for (std::size_t i = 0; i < c.n; ++i) {
            const int v = picture[i] + table[(i + c.offset) & (NoiseTableSize - 1)];
            ASSERT_EQ(out[i], v < 0 ? 0 : (v > 255 ? 255 : v)) << c.n << " " << c.offset << " " << i;
        }
        EXPECT_EQ(out[c.n], 0x77);  // nothing past the end
    }
}

// The prepared picture writes the very bytes of the plain sum, over rows of
// one value (several values, more of them than get a table, values near the
// ends of the range), rows of varied bytes, a short last row, and lengths
// that stop inside a run.
TEST(SimNoise, PlanWritesWhatThePlainSumWrites)
{
    std::mt19937 random(11);
    std::vector<std::int8_t> table(NoiseTableSize);
    for (auto& v : table)
        v = static_cast<std::int8_t>(static_cast<int>(random() % 201) - 100);
    const std::size_t rowBytes = 3001;
    // Row values: -1 is a row of varied bytes.
    const int rows[] = {4, 4, 4, -1, 4, 0, 255, 4, -1, -1, 9, 10, 11, 12, 13, 4, 4};
    std::vector<std::uint8_t> picture;
    for (int value : rows)
        for (std::size_t i = 0; i < rowBytes; ++i)
            picture.push_back(static_cast<std::uint8_t>(value < 0 ? random() : static_cast<unsigned>(value)));
    picture.resize(picture.size() - 1000);  // a short last row
    picture[rowBytes * 2 + 7] = 5;          // one byte off in a dark row

    NoisePlan plan;
    plan.Prepare(picture.data(), picture.size(), rowBytes, table.data());
    const std::size_t lengths[] = {picture.size(), picture.size() - 1, rowBytes * 5 + 17, 1, 0};
    const std::uint32_t offsets[] = {0, 12345, NoiseTableSize - 1, 0xFFFFFF00u};
    for (std::size_t n : lengths)
        for (std::uint32_t offset : offsets) {
            std::vector<std::uint8_t> expected(picture.size(), 0x77);
            std::vector<std::uint8_t> drawn(picture.size(), 0x77);
            AddNoise(picture.data(), expected.data(), n, table.data(), offset);
            plan.Draw(picture.data(), drawn.data(), n, table.data(), offset);
            ASSERT_EQ(drawn, expected) << n << " " << offset;
        }
}
