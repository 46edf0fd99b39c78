// The simulated camera's noise: the picture plus the table's values, limited
// to 0..255, whatever the length, the offset into the table and the values.
#include "capture/SimNoise.h"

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
