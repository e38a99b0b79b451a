#pragma once
// The timing the benchmarks share: the best of several runs, so that a busy shared machine shows
// the code's own cost rather than its neighbours'.
#include <algorithm>
#include <chrono>

template <class Body>
double bestMilliseconds(int rounds, Body body) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        body();
        std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}
