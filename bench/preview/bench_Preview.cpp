// Time to the first full-size preview of each test raw: an ImagePreviewLoader
// started on the global pool until its pixmap arrives on the GUI thread,
// against LibRaw's dcraw_emu developing the same file to a PPM, in one run.
//   bench_Preview [folder of raws] [runs]
// dcraw_emu runs on a copy in a temporary folder, since it writes beside its
// input; it is told not to turn the picture, as ours turns it itself.

#include "bench/BenchTiming.h"
#include "modules/qvStandalone/FilePreview/ImagePreviewLoader.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

/// Starts a loader and waits in the event loop for its pixmap.
bool firstPreview(const QString& path, QSize& size)
{
    auto* loader = new ImagePreviewLoader(path);
    QEventLoop loop;
    bool delivered = false;
    QObject::connect(loader, &BasePreviewLoader::loadedProcessed, &loop,
                     [&](QPixmap pixmap, QSize imageSize) {
                         delivered = !pixmap.isNull();
                         size = imageSize;
                         loop.quit();
                     });
    QObject::connect(loader, &BasePreviewLoader::previewIsUnavailable, &loop, &QEventLoop::quit);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    QThreadPool::globalInstance()->start(loader, 1);
    loop.exec();
    return delivered;
}

bool dcrawEmu(const QString& copy)
{
    QProcess process;
    process.start(QStringLiteral("dcraw_emu"),
                  {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("0"), copy});
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "dcraw_emu failed on %s\n", qPrintable(copy));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args[1] : QStringLiteral(LUM_TESTDATA_DIR "/raw");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    if (!Orvo::Engine::Initialize(Orvo::Engine::Configuration())) {
        std::fprintf(stderr, "engine did not start\n");
        return 1;
    }
    QTemporaryDir work;
    if (!work.isValid())
        return 1;

    std::printf("time to the first full-size preview, median of %d runs\n", runs);
    std::printf("%-42s %11s %10s %10s %7s\n", "file", "size", "preview", "dcraw_emu", "ratio");
    std::vector<double> ratios;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString copy = work.filePath(file.fileName());
        if (!QFile::copy(file.absoluteFilePath(), copy))
            continue;
        QSize size;
        const double ours =
            LumBench::medianMs(runs, [&] { return firstPreview(file.absoluteFilePath(), size); });
        const double emu = LumBench::medianMs(runs, [&] { return dcrawEmu(copy); });
        if (ours < 0 || emu < 0) {
            std::printf("%-42s skipped (not developed by both)\n", qPrintable(file.fileName()));
            continue;
        }
        ratios.push_back(ours / emu);
        std::printf("%-42s %5dx%-5d %8.1fms %8.1fms %7.2f\n", qPrintable(file.fileName()), size.width(),
                    size.height(), ours, emu, ours / emu);
    }
    if (ratios.empty())
        return 1;
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio preview / dcraw_emu: %.2f (best %.2f, worst %.2f)\n", ratios[ratios.size() / 2],
                ratios.front(), ratios.back());
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
