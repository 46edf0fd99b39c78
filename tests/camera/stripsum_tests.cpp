/*
 * Checks the row-summing functions against sums worked out here with plain loops. Rows builds the
 * input rows and the output buffers; a pass only points into them, so the Rows object must outlive
 * the call. The sums start from non-zero values and are compared with a spare entry at the end, so
 * both replacing them and writing one value too far make a test fail.
 */
#include "camera/stripsum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Rows of random bytes, many of them 255 and every fifth pixel white, so
// that long columns reach the largest sums; each row a block of its own with
// a guard behind it.
struct Rows {
    std::vector<std::vector<std::uint8_t>> src, copy;
    std::vector<std::vector<std::uint32_t>> preview;
    // These arrays point into the vectors above, so those must not be resized afterwards, and a
    // copied Rows would still point into the original.
    std::vector<const std::uint8_t*> srcPtr;
    std::vector<std::uint8_t*> copyPtr;
    std::vector<std::uint32_t*> previewPtr;

    Rows(int rows, int columns, std::uint32_t seed)
    {
        const std::size_t bytes = static_cast<std::size_t>(columns) * 3;
        for (int j = 0; j < rows; ++j) {
            src.emplace_back(bytes);
            for (std::size_t i = 0; i < bytes; ++i) {
                seed = seed * 1664525u + 1013904223u;
                // Besides every fifth pixel, a byte whose top three seed bits are below 3 becomes
                // 255, about three in eight. The bytes left over therefore range from 96 to 255.
                const bool white = i / 3 % 5 == 0 || (seed >> 29) < 3;
                src.back()[i] = white ? 255 : static_cast<std::uint8_t>(seed >> 24);
            }
            copy.emplace_back(bytes + 1, 0xA5);
            // The top byte 0x5A must survive a preview write, and the row number below it shows
            // whether a slot was written at all.
            preview.emplace_back(static_cast<std::size_t>(columns) + 1, 0x5A000000u + static_cast<std::uint32_t>(j));
        }
        for (int j = 0; j < rows; ++j) {
            srcPtr.push_back(src[static_cast<std::size_t>(j)].data());
            copyPtr.push_back(copy[static_cast<std::size_t>(j)].data());
            previewPtr.push_back(preview[static_cast<std::size_t>(j)].data());
        }
    }
};

TEST(StripSums, ColumnSumsCopiesAndPreviewSlots)
{
    const int widths[] = {1, 15, 16, 17, 31, 33, 47, 1070};
    // A column of 255s reaches 257 * 255 = 65535 in 257 rows, the largest 16-bit value, and passes
    // it in 258.
    const int heights[] = {1, 50, 257, 258, 600};
    for (int columns : widths) {
        for (int rows : heights) {
            for (int mode = 0; mode < 4; ++mode) {
                // Bit 0 of the mode asks for the copy, bit 1 for the preview. A null pointer
                // leaves that output out, and its buffer must then stay as it was filled.
                const bool withCopy = mode & 1;
                const bool withPreview = mode & 2;
                SCOPED_TRACE(testing::Message() << columns << " x " << rows << " copy " << withCopy << " preview "
                                                << withPreview);
                Rows r(rows, columns, static_cast<std::uint32_t>(columns * 1000 + rows));
                StripRowsPass pass;
                pass.src = r.srcPtr.data();
                pass.copy = withCopy ? r.copyPtr.data() : nullptr;
                pass.preview = withPreview ? r.previewPtr.data() : nullptr;
                pass.rows = rows;
                pass.columns = columns;

                // The sums are added to, not replaced.
                const std::size_t values = static_cast<std::size_t>(columns) * 3;
                std::vector<std::uint32_t> sums(values + 1), expected(values + 1);
                for (std::size_t i = 0; i <= values; ++i)
                    sums[i] = expected[i] = static_cast<std::uint32_t>(i * 7 + 3);
                for (int j = 0; j < rows; ++j)
                    for (std::size_t i = 0; i < values; ++i)
                        expected[i] += r.src[static_cast<std::size_t>(j)][i];
                AddStripRows(pass, sums.data());
                ASSERT_EQ(sums, expected);

                for (int j = 0; j < rows; ++j) {
                    const auto& src = r.src[static_cast<std::size_t>(j)];
                    const auto& copy = r.copy[static_cast<std::size_t>(j)];
                    const auto& slots = r.preview[static_cast<std::size_t>(j)];
                    for (std::size_t i = 0; i < values; ++i)
                        ASSERT_EQ(copy[i], withCopy ? src[i] : 0xA5) << j << "," << i;
                    ASSERT_EQ(copy[values], 0xA5);
                    for (int k = 0; k < columns; ++k) {
                        const std::uint8_t* p = &src[static_cast<std::size_t>(k) * 3];
                        // Pixel bytes 1, 2, 3 make 0x030201 in the low 24 bits, so the slot must
                        // read 0x5A030201.
                        const std::uint32_t colours = withPreview ? (p[0] | (p[1] << 8) | (p[2] << 16))
                                                                  : static_cast<std::uint32_t>(j);
                        ASSERT_EQ(slots[static_cast<std::size_t>(k)], 0x5A000000u + colours) << j << "," << k;
                    }
                    ASSERT_EQ(slots[static_cast<std::size_t>(columns)], 0x5A000000u + static_cast<std::uint32_t>(j));
                }
            }
        }
    }
}

// Rows read shifted: each value is the two taps weighted in 64ths, added to
// what the sums held, for widths about the 32-byte blocks, strips up to 50
// rows and longer passes, weights from 0 to 63 and many saturated bytes.
TEST(StripSums, ShiftedRowsWeighBothTaps)
{
    const int widths[] = {1, 10, 11, 16, 21, 32, 1070};
    // A row adds at most 64 * 255 = 16320 to a value, so four rows (65280) fit in 16 bits and five
    // (81600) do not.
    const int heights[] = {1, 3, 4, 5, 50, 64, 65, 130};
    for (int columns : widths) {
        for (int rows : heights) {
            SCOPED_TRACE(testing::Message() << columns << " x " << rows);
            // Each row one pixel longer than the strip: the second tap of the
            // last column.
            Rows r(rows, columns + 1, static_cast<std::uint32_t>(columns * 7919 + rows));
            std::vector<int> weight(static_cast<std::size_t>(rows));
            std::uint32_t seed = static_cast<std::uint32_t>(rows * 31 + columns);
            for (int j = 0; j < rows; ++j) {
                seed = seed * 1664525u + 1013904223u;
                // Row 0 and every seventh after it take 63, even where the row also divides by 5;
                // the rest get 0 or the top six bits of the seed, 0 to 63.
                weight[static_cast<std::size_t>(j)] = j % 7 == 0 ? 63 : j % 5 == 0 ? 0 : static_cast<int>(seed >> 26);
            }
            ShiftedRowsPass pass;
            pass.src = r.srcPtr.data();
            pass.weight = weight.data();
            pass.rows = rows;
            pass.columns = columns;

            const std::size_t values = static_cast<std::size_t>(columns) * 3;
            std::vector<std::uint32_t> expected(values + 1);
            for (std::size_t i = 0; i <= values; ++i)
                expected[i] = static_cast<std::uint32_t>(i * 5 + 1);
            // Both copies have to be taken before the loop below adds to the expected values.
            std::vector<std::uint32_t> sums = expected, plain = expected;
            for (int j = 0; j < rows; ++j) {
                const auto& src = r.src[static_cast<std::size_t>(j)];
                const std::uint32_t w = static_cast<std::uint32_t>(weight[static_cast<std::size_t>(j)]);
                // i + 3 is the same colour one pixel further on. With w = 16 and taps of 100 and
                // 200 this adds 48 * 100 + 16 * 200 = 8000; the sums stay in 64ths and are not
                // divided.
                for (std::size_t i = 0; i < values; ++i)
                    expected[i] += (64u - w) * src[i] + w * src[i + 3];
            }
            AddShiftedRows(pass, sums.data());
            AddShiftedRowsPlain(pass, plain.data());
            ASSERT_EQ(sums, expected);
            ASSERT_EQ(plain, expected);
        }
    }
}

}  // namespace
