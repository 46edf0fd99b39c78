#pragma once
// Counts every heap allocation of the program that links heap_counter.cpp:
// it replaces malloc, calloc and realloc (and so also operator new and Qt's
// own string and container memory), so link it into a program of its own.
// Only the thread that started counting is counted.
//
// With VALMO_HEAP_TRACE set, each counted allocation prints a stack trace on
// standard error, to find where it comes from.

void StartHeapCounting();
// Allocations since StartHeapCounting(); stops counting.
long StopHeapCounting();
