#pragma once
// Counts every operator new of the program that links allocation_counter.cpp
// (it replaces the global allocation functions, so link it into a program of
// its own).

// Number of allocations made so far.
long AllocationCount();
