#pragma once

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace LumetraSaver {

/// Calls `work(first, end)` for runs of rows that together cover [0, rows),
/// on the global thread pool, and returns when every run is done. For loops
/// whose rows do not depend on one another: the picture passes around a
/// filter would otherwise leave all but one core idle.
template <typename Work> void forEachRowRun(int rows, const Work& work, int rowsPerRun = 16)
{
    std::vector<int> starts;
    for (int first = 0; first < rows; first += rowsPerRun)
        starts.push_back(first);
    QtConcurrent::blockingMap(starts, [&](int first) { work(first, std::min(rows, first + rowsPerRun)); });
}

} // namespace LumetraSaver
