// Cost of correcting a photo with an optical module, per megapixel and as a
// ratio to the saver's HQ processing of the same raw (decode, finish and JPEG
// output). Run by hand:
//   build/bin/bench_ModuleCorrection [raw file [module file]]

#include "bench/BenchTiming.h"

#include "FileProcessor.h"
#include "ModuleCorrection.h"
#include "RawDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace LumetraSaver;

// Times two jobs on the same raw and prints both with their ratio. The full processor runs first
// and writes into a temporary folder; the raw is then decoded once more, and the module is applied
// to copies of that image. A missing input ends with exit code 2, a failed decode or run with 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString raw = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : QStringLiteral(LUM_TESTDATA_DIR "/raw/Canon_EOS_D30.CRW");
    const QString module =
        argc > 2 ? QString::fromLocal8Bit(argv[2])
                 : QStringLiteral(LUM_MODULE_STORE "/Modules/canon-ef-24-105mm-f-4l-is-usm-canon-ef.caf");
    if (!QFileInfo::exists(raw) || !QFileInfo::exists(module)) {
        std::fprintf(stderr, "missing %s or %s\n", qPrintable(raw), qPrintable(module));
        return 2;
    }
    QTemporaryDir out;
    std::atomic_bool cancel(false);
    const int runs = 3;

    RawFileProcessor processor;
    SaveRequest request;
    request.inputFile = raw;
    request.outputDir = out.path();
    request.presetText = QStringLiteral("Dictionary = { NoiseActive = false }");
    const double hq = LumBench::bestOfSeconds(runs, [&] { return processor.process(request, cancel, {}).code == 0; });

    // Decoding stays outside the timed lambda, so the correction figure holds none of its cost.
    RawDecoder::Result decoded = RawDecoder::decode(raw, ProcessingMode::HQ, cancel);
    if (decoded.status != RawDecoder::Status::Ok) {
        std::fprintf(stderr, "cannot decode %s\n", qPrintable(raw));
        return 1;
    }
    const double mpx = decoded.image.megapixels();
    // Make and model follow the decoded raw, while the two numbers stay the same whichever raw or
    // module is given.
    ModuleCorrection::Shot shot{decoded.make, decoded.model, 24.0f, 4.0f};
    const double correction = LumBench::bestOfSeconds(runs, [&] {
        // Each run corrects a fresh copy, so none starts from an already corrected image; the
        // copying counts in the time.
        LinearImage copy = decoded.image;
        return ModuleCorrection::apply(copy, module, shot, cancel) == ModuleCorrection::Status::Applied;
    });
    // A negative time marks a failure, so this must come before the divisions below.
    if (hq < 0 || correction < 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("raw %s (%.2f MP), module %s, best of %d\n", qPrintable(QFileInfo(raw).fileName()), mpx,
                qPrintable(QFileInfo(module).fileName()), runs);
    std::printf("%-28s %8.3f s  %8.4f s/MP\n", "saver HQ to JPEG", hq, hq / mpx);
    std::printf("%-28s %8.3f s  %8.4f s/MP\n", "module correction", correction, correction / mpx);
    // For example, 0.6 s of correction against 2.4 s of HQ prints 0.250.
    std::printf("%-28s %8.3f\n", "correction / HQ", correction / hq);
    return 0;
}
