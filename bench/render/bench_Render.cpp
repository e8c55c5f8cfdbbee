// Develops the same raw with our engine stand-in (load, then render through a
// target) and with LibRaw's dcraw_emu (decode, write a PPM), at full scale and
// at half scale, and prints the median times and their ratios.
//   bench_Render [raw file] [runs]
// dcraw_emu runs on a copy in a temporary folder, since it writes beside its
// input; it is told not to turn the picture, as ours turns it itself.

#include "bench/BenchTiming.h"

#include <OrvoCorrectionEngine/Agent.h>
#include <OrvoCorrectionEngine/Target.h>
#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/PixelData.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

/// Loads with `load` and renders the whole output at `scale`; the size rendered goes to `size`.
bool ours(const QString& path, bool small, unsigned scale, QSize& size)
{
    Orvo::LoadStatus status;
    const Orvo::Dictionary options{{Orvo::kImageLoadOptionEXIFData, true}};
    Orvo::Image* image = small ? Orvo::LoadSmallImage(path.toStdString(), -1, options, status, nullptr)
                               : Orvo::LoadFullImage(path.toStdString(), -1, options, status, nullptr);
    if (!image) {
        std::fprintf(stderr, "load failed: %s\n", status.message.c_str());
        return false;
    }
    bool done = false;
    {
        Orvo::Agent agent(image);
        Orvo::Target* target = agent.AddTarget(3, Orvo::Dictionary{{"OutputRotation", 0}}, nullptr);
        int width = 0, height = 0;
        if (target->ComputeScaledOutputSize(scale, width, height)) {
            Orvo::PixelData pixels(Orvo::kSampleUInt8, Orvo::kLayoutRGB, width, height);
            done = target->ComputeScaledOutputImage(scale, pixels, nullptr);
            size = QSize(width, height);
        }
    }
    image->Release();
    return done;
}

bool dcrawEmu(const QString& copy, bool half)
{
    QStringList arguments{"-w", "-t", "0"};
    if (half)
        arguments << "-h";
    arguments << copy;
    QProcess process;
    process.start("dcraw_emu", arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "dcraw_emu failed: %s\n", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path =
        args.size() > 1 ? args[1] : QStringLiteral(LUM_TESTDATA_DIR "/raw/Canon_EOS_D30.CRW");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;

    QTemporaryDir folder;
    const QString copy = folder.filePath(QFileInfo(path).fileName());
    if (!folder.isValid() || !QFile::copy(path, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(path));
        return 1;
    }

    QSize fullSize, halfSize, smallSize;
    const double oursFull = LumBench::medianMs(runs, [&] { return ours(path, false, 1, fullSize); });
    const double oursHalf = LumBench::medianMs(runs, [&] { return ours(path, false, 2, halfSize); });
    const double oursSmall = LumBench::medianMs(runs, [&] { return ours(path, true, 1, smallSize); });
    const double emuFull = LumBench::medianMs(runs, [&] { return dcrawEmu(copy, false); });
    const double emuHalf = LumBench::medianMs(runs, [&] { return dcrawEmu(copy, true); });
    if (oursFull < 0 || oursHalf < 0 || oursSmall < 0 || emuFull < 0 || emuHalf < 0)
        return 1;

    std::printf("%s, median of %d runs\n", qPrintable(QFileInfo(path).fileName()), runs);
    std::printf("  ours, full decode, full scale   %4dx%-4d %8.1f ms\n", fullSize.width(), fullSize.height(),
                oursFull);
    std::printf("  ours, full decode, half scale   %4dx%-4d %8.1f ms\n", halfSize.width(), halfSize.height(),
                oursHalf);
    std::printf("  ours, small load, full scale    %4dx%-4d %8.1f ms\n", smallSize.width(),
                smallSize.height(), oursSmall);
    std::printf("  dcraw_emu -w -t 0                         %8.1f ms\n", emuFull);
    std::printf("  dcraw_emu -w -t 0 -h                      %8.1f ms\n", emuHalf);
    std::printf("  ratio ours / dcraw_emu: full %.2f, half (full decode) %.2f, half (small load) %.2f\n",
                oursFull / emuFull, oursHalf / emuHalf, oursSmall / emuHalf);
    return 0;
}
