#pragma once

#include <QList>
#include <QPair>

#include <set>

/// Runs of consecutive rows as (first, last), ascending; negative rows (failed
/// look-ups) are left out.
inline QList<QPair<int, int>> joinRowRuns(const std::set<int>& rows)
{
    QList<QPair<int, int>> runs;
    for (int row : rows) {
        if (row < 0)
            continue;
        if (!runs.isEmpty() && runs.last().second + 1 == row)
            runs.last().second = row;
        else
            runs.append(qMakePair(row, row));
    }
    return runs;
}
