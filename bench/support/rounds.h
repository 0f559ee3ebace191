#pragma once
// The rounds of a benchmark that sets a command against its anchor in the same run: each round
// runs every pass once, the passes taking turns at going first, so that neither the order (the
// first pass may read its files cold) nor the load of a busy machine favours one kind; each
// kind's figure is the median of its rounds.
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

inline double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The time the work takes, in milliseconds.
inline double millis(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs the rounds: in round r the passes run from pass r (modulo their number) on. A pass
// returns false when it failed, which ends the rounds; false then.
inline bool takeTurns(int rounds, const std::vector<std::function<bool()>>& passes) {
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < passes.size(); ++k)
            if (!passes[(k + size_t(round)) % passes.size()]())
                return false;
    return true;
}

} // namespace bench
