// Usage: bench_fileScanner [count] [testdata folder]
// Copies the real raw samples into a temporary folder until `count` files
// (default 2000) lie there, scans them into photo items, then reads each
// file's EXIF with the Exiv2 library on one thread, and with the exiv2
// command one by one, and prints the times, the GUI thread's CPU time during
// the scan, the cores the scan kept busy and how often it opened each file.

#include "modules/qvStandalone/common/FilesListSource.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/fileModelView/models/FilesScanner.h"

#include "modules/qvStandalone/utils/qvUtils.h"

#include "tests/support/ProgramStart.h"

#include "tests/support/TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <cstring>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

// Opens of files in the bench's folder, by any thread, counted through the
// C library's open calls (Exiv2, LibRaw, Qt and the C++ streams all end there).
std::atomic<long> g_opens{0};
char g_folder[4096] = {0};

void countOpen(const char* path)
{
    if (path && g_folder[0] && std::strncmp(path, g_folder, std::strlen(g_folder)) == 0)
        ++g_opens;
}

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

double threadCpuMs()
{
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

double processCpuMs()
{
    return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
}

} // namespace

extern "C" int open64(const char* path, int flags, ...)
{
    using Open = int (*)(const char*, int, ...);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    countOpen(path);
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    return real(path, flags, mode);
}

extern "C" int open(const char* path, int flags, ...)
{
    using Open = int (*)(const char*, int, ...);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    countOpen(path);
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    return real(path, flags, mode);
}

extern "C" FILE* fopen64(const char* path, const char* mode)
{
    using Open = FILE* (*)(const char*, const char*);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fopen64"));
    countOpen(path);
    return real(path, mode);
}

extern "C" FILE* fopen(const char* path, const char* mode)
{
    using Open = FILE* (*)(const char*, const char*);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fopen"));
    countOpen(path);
    return real(path, mode);
}

int main(int argc, char** argv)
{
    // Settings, the module list and the disk cache go to a throw-away profile.
    LumTest::isolateProfile();
    QCoreApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(qMax(4, QThread::idealThreadCount()));
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 2000;
    const QString testData = args.size() > 2 ? args.at(2) : QStringLiteral(LUM_TESTDATA_DIR);

    if (!LumTest::startEngineAndModules())
        return 1;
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
    std::snprintf(g_folder, sizeof(g_folder), "%s/", qPrintable(dir.path()));

    CFileItemAttributesProvider provider(nullptr);
    CFilesCollectionList collection(&provider);
    CFilesScanner scanner(&collection);
    QEventLoop loop;
    QObject::connect(&scanner, &CFilesScanner::scanningFinished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    g_opens = 0;
    const double guiCpuStart = threadCpuMs();
    const double processCpuStart = processCpuMs();
    timer.start();
    scanner.addSource(new CFilesListSource(files));
    if (scanner.isBusy())
        loop.exec();
    collection.tryLockPending();
    const int items = collection.mergePending();
    const qint64 scanMs = timer.elapsed();
    const double guiCpuMs = threadCpuMs() - guiCpuStart;
    const double processCpuMsUsed = processCpuMs() - processCpuStart;
    const long scanOpens = g_opens.exchange(0);
    std::printf("scan into items: %lld ms, %d items; GUI thread CPU %.0f ms (%.1f %% of the scan); "
                "%.2f opens a file\n",
                scanMs, items, guiCpuMs, scanMs > 0 ? 100.0 * guiCpuMs / double(scanMs) : 0.0,
                double(scanOpens) / count);
    // How many cores the scan kept busy on average (all its threads).
    std::printf("scan CPU %.0f ms in all threads: %.2f cores busy on average\n", processCpuMsUsed,
                scanMs > 0 ? processCpuMsUsed / double(scanMs) : 0.0);

    // The floor: the Exiv2 library reading every file's metadata on one thread.
    timer.restart();
    int exivRead = 0;
    for (const QFileInfo& file : qAsConst(files)) {
        try {
            auto image = Exiv2::ImageFactory::open(file.absoluteFilePath().toStdString());
            if (image.get()) {
                image->readMetadata();
                exivRead += image->exifData().empty() ? 0 : 1;
            }
        } catch (const std::exception&) {
        }
    }
    const qint64 libraryMs = timer.elapsed();
    std::printf("Exiv2 library, one thread: %lld ms (%d files with EXIF)\n", libraryMs, exivRead);
    std::printf("ratio scan / Exiv2 library: %.2f\n",
                libraryMs > 0 ? double(scanMs) / double(libraryMs) : 0.0);

    timer.restart();
    int exivOk = 0;
    for (const QFileInfo& file : qAsConst(files)) {
        QProcess exiv2;
        exiv2.start(QStringLiteral("exiv2"),
                    {QStringLiteral("-q"), QStringLiteral("-pa"), file.absoluteFilePath()});
        // A program that never started also reads as a normal exit.
        if (!exiv2.waitForStarted(30000))
            break;
        exiv2.waitForFinished(30000);
        exiv2.readAllStandardOutput();
        if (exiv2.exitStatus() == QProcess::NormalExit && exiv2.exitCode() == 0)
            ++exivOk;
    }
    const qint64 exivMs = timer.elapsed();
    if (exivOk == 0)
        std::printf("exiv2 one by one: the exiv2 program did not run (is it installed?)\n");
    else
        std::printf("exiv2 one by one: %lld ms (%d runs ended normally)\n", exivMs, exivOk);
    std::printf("ratio exiv2 / scan: %.2f\n", scanMs > 0 ? double(exivMs) / double(scanMs) : 0.0);
    return 0;
}
