// Usage: bench_fileScanner [count] [testdata folder]
// Copies the real raw samples into a temporary folder until `count` files
// (default 2000) lie there, scans them into photo items, then reads each
// file's EXIF with the exiv2 command one by one, and prints both times.

#include "modules/qvStandalone/common/FilesListSource.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/fileModelView/models/FilesScanner.h"

#include "modules/qvStandalone/utils/qvUtils.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(qMax(4, QThread::idealThreadCount()));
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 2000;
    const QString testData = args.size() > 2 ? args.at(2) : QStringLiteral(LUM_TESTDATA_DIR);

    if (!Orvo::Engine::Initialize(Orvo::Engine::Configuration())) {
        std::fprintf(stderr, "Engine did not start\n");
        return 1;
    }
    // Only samples that become photo items (a linear DNG is an output).
    QFileInfoList samples;
    const QFileInfoList candidates =
        QDir(testData + QStringLiteral("/raw"))
            .entryInfoList({QStringLiteral("*.CRW"), QStringLiteral("*.NEF"), QStringLiteral("*.dng")},
                           QDir::Files, QDir::Name);
    for (const QFileInfo& candidate : candidates) {
        std::shared_ptr<const Orvo::Exif> exif;
        if (isAcceptedImageFile(candidate, exif))
            samples << candidate;
    }
    if (samples.isEmpty() || count <= 0) {
        std::fprintf(stderr, "No samples in %s/raw\n", qPrintable(testData));
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QFileInfoList files;
    for (int i = 0; i < count; ++i) {
        const QFileInfo& sample = samples.at(i % samples.size());
        const QString target =
            dir.filePath(QStringLiteral("%1_%2").arg(i, 5, 10, QLatin1Char('0')).arg(sample.fileName()));
        if (!QFile::copy(sample.absoluteFilePath(), target))
            return 1;
        files << QFileInfo(target);
    }
    std::printf("%d files (copies of %d samples), %d pool threads\n", count, int(samples.size()),
                QThreadPool::globalInstance()->maxThreadCount());

    CFileItemAttributesProvider provider(nullptr);
    CFilesCollectionList collection(&provider);
    CFilesScanner scanner(&collection);
    QEventLoop loop;
    QObject::connect(&scanner, &CFilesScanner::scanningFinished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    scanner.addSource(new CFilesListSource(files));
    if (scanner.isBusy())
        loop.exec();
    collection.tryLockPending();
    const int items = collection.mergePending();
    const qint64 scanMs = timer.elapsed();
    std::printf("scan into items: %lld ms, %d items\n", scanMs, items);

    timer.restart();
    int exivOk = 0;
    for (const QFileInfo& file : qAsConst(files)) {
        QProcess exiv2;
        exiv2.start(QStringLiteral("exiv2"),
                    {QStringLiteral("-q"), QStringLiteral("-pa"), file.absoluteFilePath()});
        exiv2.waitForFinished(30000);
        exiv2.readAllStandardOutput();
        if (exiv2.exitStatus() == QProcess::NormalExit)
            ++exivOk;
    }
    const qint64 exivMs = timer.elapsed();
    std::printf("exiv2 one by one: %lld ms (%d runs ended normally)\n", exivMs, exivOk);
    std::printf("ratio exiv2 / scan: %.2f\n", scanMs > 0 ? double(exivMs) / double(scanMs) : 0.0);
    return 0;
}
