#pragma once

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace LumetraSaver {

/// Calls `work(first, end)` for runs of `rowsPerRun` rows that together
/// cover [0, rows), on the global thread pool, and returns when every run is
/// done. For picture loops whose rows do not depend on one another; a run
/// long enough to outweigh handing it to a thread, short enough to keep
/// every core busy to the end.
template <typename Work> void forEachRowRun(int rows, const Work& work, int rowsPerRun = 16)
{
    std::vector<int> starts;
    for (int first = 0; first < rows; first += rowsPerRun)
        starts.push_back(first);
    QtConcurrent::blockingMap(starts, [&](int first) { work(first, std::min(rows, first + rowsPerRun)); });
}

} // namespace LumetraSaver
