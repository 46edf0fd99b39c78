#pragma once
// The state the program's frame work starts in: right after Qt has drawn
// something. Qt's vectorised fills return with the upper halves of the vector
// registers in use, which makes every following SSE instruction wait on them
// until something clears that state. A benchmark that runs its work straight
// after a fill measures the work as the running program gets it.
#include <QImage>

#include <benchmark/benchmark.h>

inline void AfterQtDrawing()
{
    static QImage scratch(64, 16, QImage::Format_RGB32);
    static unsigned colour = 0;
    scratch.fill(++colour);
    benchmark::DoNotOptimize(scratch.constBits());
}
