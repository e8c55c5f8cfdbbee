// Usage: bench_listModel [count...]   (default: 10000 100000)
// For each count: writes small camera raws and hard-links them `count` times
// into a temporary folder, lets the collection make items of all of them
// (not timed as part of the model), spreads their capture dates over a year,
// then times the model's merge of all pending items under the date-header
// proxy and the filter, three filter changes, and the removal of 1,000
// photos spread over the list, one at a time as the window removes a
// selection; last, the merge of a tenth as many photos of the same days,
// which land between the others. With several counts it ends with how much
// longer the last first merge took than the first one.

#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxy.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"

#include "bench/LinkedPhotos.h"
#include "tests/support/ProgramStart.h"

#include "tests/support/TestMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRemovedPhotos = 1000;

/// Resident memory of this process in MiB, from /proc.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

/// Pages this process has touched for the first time so far.
long minorFaults()
{
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_minflt : 0;
}

bool run(int count, double* mergeMs)
{
    // The memory an earlier run freed goes back to the system first, or this
    // run would reuse it and seem to cost nothing.
    malloc_trim(0);
    const double startMiB = residentMiB();
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    CFileDataModel model(new CFileItemAttributesProvider(nullptr));
    CFileDataModelProxy dates;
    dates.setSourceModel(&model);
    CFileDataModelProxyFilter filter(true);
    filter.setSourceModel(&dates);
    filter.hideKind(ProcessedOutputItem);

    QElapsedTimer timer;
    timer.start();
    // One in ten processed.
    if (!LumBench::addLinkedPhotos(model, QDir(dir.path()), count, QSize(32, 32), 10))
        return false;
    const qint64 itemsMs = timer.elapsed();

    const long faultsBefore = minorFaults();
    timer.restart();
    QMetaObject::invokeMethod(&model, "refreshNewReceivedData", Qt::DirectConnection);
    // Fractions of a millisecond matter: the smaller merge takes only a few.
    *mergeMs = timer.nsecsElapsed() / 1e6;
    const long mergeFaults = minorFaults() - faultsBefore;
    if (model.rowCount() != count)
        return false;

    // The filter maps its rows lazily: the row count after a change makes it
    // test every row, as the view's first paint would.
    const auto toggle = [&](QueueBrowser::FilterTypes types, int* rows) {
        timer.restart();
        filter.setFilterTypes(types);
        *rows = filter.rowCount();
        return timer.elapsed();
    };
    int optimizedRows = 0;
    int unprocessedRows = 0;
    int allRows = 0;
    const qint64 optimizedMs = toggle(QueueBrowser::Optimized, &optimizedRows);
    const qint64 unprocessedMs = toggle(QueueBrowser::Unprocessed, &unprocessedRows);
    const qint64 allMs = toggle(0, &allRows);

    const double usedMiB = residentMiB() - startMiB;
    QList<QFileInfo> removed;
    const int every = std::max(1, count / kRemovedPhotos);
    for (int row = 0; row < model.rowCount() && removed.size() < kRemovedPhotos; row += every)
        removed << QFileInfo(model.filesCollection()->itemAt(row)->attribute(faSourcePath).toString());
    timer.restart();
    for (const QFileInfo& photo : qAsConst(removed))
        model.filesCollection()->removeBySourcePath(photo, true);
    const double removalMs = timer.nsecsElapsed() / 1e6;
    std::printf("%7d items (made in %lld ms): merge %.1f ms (%ld page faults) -> %d date rows; filter "
                "Optimized %lld ms "
                "(%d rows), Unprocessed %lld ms (%d rows), none %lld ms (%d rows); memory %.0f MiB "
                "(%.2f KiB an item); removing %d photos %.0f ms (%.2f ms a photo)\n",
                count, itemsMs, *mergeMs, mergeFaults, dates.rowCount(), optimizedMs, optimizedRows,
                unprocessedMs, unprocessedRows, allMs, allRows, usedMiB, usedMiB * 1024.0 / count,
                int(removed.size()), removalMs, removed.isEmpty() ? 0.0 : removalMs / removed.size());

    // A later folder of the same days, as from a second camera: its photos
    // land between the first folder's all over the list.
    QDir later(dir.path());
    const int laterCount = count / 10;
    if (!later.mkdir(QStringLiteral("later")) || !later.cd(QStringLiteral("later")) ||
        !LumBench::addLinkedPhotos(model, later, laterCount, QSize(32, 32), 10))
        return false;
    timer.restart();
    QMetaObject::invokeMethod(&model, "refreshNewReceivedData", Qt::DirectConnection);
    const double laterMs = timer.nsecsElapsed() / 1e6;
    std::printf("%7d items of the same days merged among them: %.1f ms (%.2fx the first merge's time)\n",
                laterCount, laterMs, laterMs / std::max(0.001, *mergeMs));
    std::fflush(stdout);
    return model.rowCount() == count - int(removed.size()) + laterCount;
}

} // namespace

int main(int argc, char** argv)
{
    // Settings, the module list and the disk cache go to a throw-away profile.
    LumTest::isolateProfile();
    QApplication app(argc, argv);
    if (!LumTest::startEngineAndModules())
        return 1;
    qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {10000, 100000};
    QList<double> mergeMs;
    for (int count : qAsConst(counts)) {
        mergeMs << 0.0;
        if (count <= 0 || !run(count, &mergeMs.last())) {
            std::fprintf(stderr, "Run of %d items failed\n", count);
            return 1;
        }
    }
    if (counts.size() > 1 && mergeMs.first() > 0.0)
        std::printf("merge growth: %d items take %.1fx the time of %d\n", counts.last(),
                    mergeMs.last() / mergeMs.first(), counts.first());
    return 0;
}
