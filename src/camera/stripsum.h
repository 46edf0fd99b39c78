#pragma once
// The per-column channel sums of the strip. Each strip row is read once: its
// bytes are added into the sums and, on the way, copied into the strip's row
// buffer and into the strip preview's 32-bit slots when those are asked for.
// A straightened strip sums every row shifted by its own fraction of a
// column instead (two taps per value, weights in 1/RowShiftWeightOne).
#include <cstdint>

// A pass over `rows` rows of `columns` packed BGR24 pixels each.
struct StripRowsPass {
    // Row j's pixels: 3 * columns bytes.
    const std::uint8_t* const* src = nullptr;
    // nullptr, or per row where its 3 * columns bytes are copied.
    std::uint8_t* const* copy = nullptr;
    // nullptr, or per row `columns` 32-bit slots that get bytes 0-2 from the
    // pixel, byte 3 kept.
    std::uint32_t* const* preview = nullptr;
    int rows = 0;
    int columns = 0;
};

// sums[3k + c] += byte c of pixel k, over every row of the pass (c = 0 blue,
// 1 green, 2 red); copies the rows where asked. None of the rows may overlap
// the sums or another row of the pass.
void AddStripRows(const StripRowsPass& pass, std::uint32_t* sums);

// The same one row at a time with plain loops: what AddStripRows must match.
void AddStripRowsPlain(const StripRowsPass& pass, std::uint32_t* sums);

// A pass over `rows` rows of `columns` + 1 packed BGR24 pixels each, every row
// read shifted by weight[j] / RowShiftWeightOne of a column to the right.
struct ShiftedRowsPass {
    // Row j's pixels: 3 * (columns + 1) bytes.
    const std::uint8_t* const* src = nullptr;
    // Per row, the second tap's weight: 0 .. RowShiftWeightOne - 1.
    const int* weight = nullptr;
    int rows = 0;
    int columns = 0;
};

// sums[3k + c] += (RowShiftWeightOne - weight[j]) * byte c of pixel k
//              + weight[j] * byte c of pixel k + 1, over every row of the
// pass: RowShiftWeightOne times the shifted rows' sums. None of the rows may
// overlap the sums.
void AddShiftedRows(const ShiftedRowsPass& pass, std::uint32_t* sums);

// The same one row at a time with plain loops: what AddShiftedRows must match.
void AddShiftedRowsPlain(const ShiftedRowsPass& pass, std::uint32_t* sums);
