// Times one raw through every saver mode and output, then through
// dcraw_emu (AHD) and darktable-cli when they are installed, and prints
// seconds per megapixel with the ratio to dcraw_emu. The peers' outputs are
// written out to their device within their time, as the saver's are.

#include "bench/BenchTiming.h"

#include "FileProcessor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace LumetraSaver;

namespace {

// Indexed by the mode number together with kModeNames, so both arrays must keep the same order and
// length; the mode loop in main counts to 3 on its own and has to follow any change.
const char* const kPresets[] = {
    "Dictionary = { NoiseActive = false }",
    "Dictionary = { NoiseActive = true, NoiseRemovalMethod = \"ultra\" }",
    "Dictionary = { NoiseActive = true, NoiseRemovalMethod = \"DeepRaw2RGB\", BlurIntensity = 1 }",
};
const char* const kModeNames[] = {"HQ", "Stilla", "Noctis"};

// One line of the printed table. A negative time stands for no result and prints as a dash.
struct Row
{
    QString name;
    double seconds = -1;
};

// Runs a tool to its end, for at most 600000 ms (ten minutes). A program that cannot start also
// makes the wait answer false, and on a timeout the QProcess destructor kills the child on return.
bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(600000))
        return false;
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(LUM_TESTDATA_DIR "/raw/Canon_PowerShot_G2_CRW_0304.CRW");
    // A second argument keeps one output of every kind there, for a look.
    const QString keep = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int runs = 3;
    // Holds the input copy, the outputs and darktable's settings, and takes them all away when
    // main returns.
    QTemporaryDir dir;
    const QString input = dir.filePath(QFileInfo(source).fileName());
    if (!QFile::copy(source, input)) {
        std::fprintf(stderr, "Cannot copy %s\n", qPrintable(source));
        return 1;
    }

    RawFileProcessor processor;
    // Set by each successful saver run; stays 0 when none succeeds, which the table guards
    // against.
    double mpx = 0;
    QList<Row> rows;
    for (int mode = 0; mode < 3; ++mode) {
        for (const int format : {int(OutputFormat::Jpeg), int(OutputFormat::Dng)}) {
            SaveRequest request;
            request.inputFile = input;
            request.outputDir = dir.filePath(QStringLiteral("out"));
            QDir().mkpath(request.outputDir);
            request.outputFormat = format;
            request.jpegQuality = 90;
            request.presetText = QString::fromLatin1(kPresets[mode]);
            const double s = LumBench::bestOfSeconds(runs, [&] {
                // A fresh flag that nothing sets, so each run goes through to its end.
                std::atomic_bool cancel(false);
                const SaveOutcome outcome = processor.process(request, cancel, {});
                if (outcome.code != 0)
                    return false;
                mpx = outcome.decodedMpx;
                if (!keep.isEmpty()) {
                    QDir().mkpath(keep);
                    // QFile::rename does not overwrite, so the file kept by the previous run has
                    // to go first. Mode name plus suffix keeps the outputs apart.
                    QFile::remove(QDir(keep).filePath(QString::fromLatin1(kModeNames[mode]) +
                                                      QLatin1Char('.') +
                                                      QFileInfo(outcome.outputFile).suffix()));
                    QFile::rename(outcome.outputFile,
                                  QDir(keep).filePath(QString::fromLatin1(kModeNames[mode]) +
                                                      QLatin1Char('.') +
                                                      QFileInfo(outcome.outputFile).suffix()));
                }
                // Without a keep folder this clears the output before the next run; after a
                // successful rename there is nothing left here to delete.
                QFile::remove(outcome.outputFile);
                return true;
            });
            rows.append(
                {QStringLiteral("saver %1 %2")
                     .arg(QLatin1String(kModeNames[mode]), format == OutputFormat::Dng ? "DNG" : "JPEG"),
                 s});
        }
    }

    const QString dcraw = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    // Stays negative when dcraw_emu is absent, and the ratio column is then left out.
    double reference = -1;
    if (!dcraw.isEmpty()) {
        // Quality 3 selects AHD. The PPM lands beside the input under its full name plus ".ppm",
        // and is synced only if the tool succeeded.
        reference = LumBench::bestOfSeconds(runs, [&] {
            return runTool(dcraw, {QStringLiteral("-q"), QStringLiteral("3"), input}) &&
                   LumBench::syncToDevice(input + QStringLiteral(".ppm"));
        });
        rows.append({QStringLiteral("dcraw_emu AHD (PPM)"), reference});
    }
    const QString darktable = QStandardPaths::findExecutable(QStringLiteral("darktable-cli"));
    if (!darktable.isEmpty()) {
        const QString out = dir.filePath(QStringLiteral("dt.jpg"));
        rows.append({QStringLiteral("darktable-cli (JPEG)"), LumBench::bestOfSeconds(runs, [&] {
                         // Removes the previous run's JPEG, so that the sync below can only reach
                         // a file written by this run.
                         QFile::remove(out);
                         // What follows --core goes to darktable itself; the private configuration
                         // folder keeps the user's own settings out of the run.
                         return runTool(darktable,
                                        {input, out, QStringLiteral("--core"), QStringLiteral("--configdir"),
                                         dir.filePath(QStringLiteral("dtconf"))}) &&
                                LumBench::syncToDevice(out);
                     })});
    } else {
        rows.append({QStringLiteral("darktable-cli (not installed)"), -1});
    }

    std::printf("%s: %.2f MP, best of %d runs, %d threads\n", qPrintable(QFileInfo(source).fileName()), mpx,
                runs, QThread::idealThreadCount());
    std::printf("%-32s %10s %10s %12s\n", "", "seconds", "s/MP", "vs dcraw_emu");
    for (const Row& row : rows) {
        if (row.seconds < 0) {
            std::printf("%-32s %10s\n", qPrintable(row.name), "-");
            continue;
        }
        const double perMpx = mpx > 0 ? row.seconds / mpx : 0;
        std::printf("%-32s %10.3f %10.3f", qPrintable(row.name), row.seconds, perMpx);
        // A row of 6 s against a reference of 2 s prints 3.00x; the dcraw_emu row itself prints
        // 1.00x.
        if (reference > 0)
            std::printf(" %11.2fx", row.seconds / reference);
        std::printf("\n");
    }
    // Failed measurements show only as dashes and leave the exit code at 0; a failed input copy is
    // what returns 1.
    return 0;
}
