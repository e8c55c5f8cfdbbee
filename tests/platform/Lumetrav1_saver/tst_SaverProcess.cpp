/*
 * Starts the real saver executable as a child process and plays the application that talks to it
 * over TCP. A test first builds the application's end, which stores its port in the shared
 * settings and listens, then the process, which gets its own port the same way before it is
 * started. Commands go out through the gate; answers are decoded into one growing list of reports,
 * which the tests poll while events run. The settings also choose between real processing and a
 * scripted backend. Results are judged by the reports, the files left on disk and the exit code.
 */
#include "support/TestData.h"
#include "support/TestMain.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ApplicationCommand.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/InterprocessGate.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/protocol/JSonProtocolCommand.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"

#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include <memory>

#include <signal.h>

using namespace ApplicationCommand;

namespace {

// Serves twice: as the key of the mode in a file's command and, behind "Xmp.lumetra.", as the
// property read back from the finished output.
const QString kModeKey = QStringLiteral("OrvoDNGMakerNoteTandemProcessing");

// One flat record for every kind of answer. Fields that a command does not carry keep their
// defaults, so a started report has code -1, which cannot be mistaken for the 0 of a success.
struct Report
{
    QString id;
    QString input;
    QString output;
    int code = -1;
    double percent = 0;
    int processed = 0;
    int total = 0;
    double processedMpx = 0;
    double totalMpx = 0;
};

// The application's end of the protocol, as far as the saver can tell.
class FakeApplication : public QObject
{
public:
    // The port goes into the settings before the factory is made, and nothing on the saver's
    // command line carries it: a saver started later has to find it in the store.
    FakeApplication()
    {
        ORVO_Lumetrav1::CSettings().setValue(IPC::peerPortKey(IPC::applicationPeerId()),
                                             IPC::pickFreeLoopbackPort());
        m_factory = std::make_unique<IPC::CTcpSocketFactory>(IPC::applicationPeerId());
        m_ok = m_factory->listen();
        m_gate = std::make_unique<IPC::CDataGate>(m_factory.get(), nullptr);
        // Queued, so receive() runs from the event loop and not inside the gate's signal. The
        // reports therefore grow only while a test waits with events flowing, and cannot change
        // between two plain checks.
        connect(
            m_gate.get(), &IPC::CDataGate::incomingDataReceived, this,
            [this](const QString&, const QByteArray& data) { receive(data); }, Qt::QueuedConnection);
    }
    // Tests that already called close() come here too; resetting an empty pointer does nothing.
    ~FakeApplication() override { close(); }

    bool isListening() const { return m_ok; }
    void send(const CApplicationCommand& command)
    {
        // Needs the gate, so nothing may be sent after close().
        m_gate->send(IPC::saverPeerId(), command.protocolCommand()->serialize());
    }
    // Format 0 ends in a .jpg and 3 in a .dng. An mpx of 0 means that the size is not known
    // beforehand. The mode travels as an option of the file under kModeKey.
    void sendFile(const QString& input, const QString& outputDir, int format, double mpx = 0.0, int mode = 0,
                  int jpegQuality = 90, const QString& module = QString())
    {
        QDir().mkpath(outputDir); // a chosen folder is there when a batch starts
        // Mode 2 alone brings a preset text, so a noise run differs from a plain one in both the
        // mode and the preset.
        const QString preset =
            mode == 2 ? QStringLiteral(
                            "Dictionary = { NoiseActive = true, NoiseRemovalMethod = \"DeepRaw2RGB\" }\n")
                      : QString();
        send(CFileProcessCommand(input, outputDir, preset, {{kModeKey, mode}}, mpx, jpegQuality, 2, module,
                                 format));
    }
    /// Closes both directions, as an application that ends does.
    void close()
    {
        // The gate was given a bare pointer to the factory, so it has to go first. The collected
        // reports stay readable afterwards.
        m_gate.reset();
        m_factory.reset();
    }

    // In order of arrival and not cleared during a test, so the counts that tests wait for run
    // from the start of the test.
    QList<Report> reports;
    QList<Report> of(const QString& id) const
    {
        // Copies the matches in order of arrival. A waiting check calls this again at each poll
        // and so sees reports that came in meanwhile.
        QList<Report> found;
        for (const Report& r : reports)
            if (r.id == id)
                found << r;
        return found;
    }

private:
    void receive(const QByteArray& data)
    {
        // The created command belongs to this scope; only the values copied into the report
        // outlive it.
        const std::unique_ptr<CApplicationCommand> command(
            createCommand(IPC::CJSonProtocolCommand::deserialize(data)));
        // Data that yields no command leaves no trace in the reports.
        if (!command)
            return;
        // The id is kept for every command, so one of a kind not handled below still appears in
        // the list, with default values.
        Report r;
        r.id = command->id();
        if (auto* started = dynamic_cast<CFileProcessingStartedCommand*>(command.get())) {
            r.input = started->inputFileName();
            r.output = started->outputFileName();
        } else if (auto* finished = dynamic_cast<CFileProcessingFinishedCommand*>(command.get())) {
            r.input = finished->inputFileName();
            r.output = finished->outputFileName();
            r.code = finished->errorCode();
        } else if (auto* progress = dynamic_cast<CProcessingProgressCommand*>(command.get())) {
            r.percent = progress->progressValue();
            r.processed = progress->processedCount();
            r.total = progress->totalCount();
            r.processedMpx = progress->processedMpx();
            r.totalMpx = progress->totalMpx();
        }
        reports << r;
    }

    std::unique_ptr<IPC::CTcpSocketFactory> m_factory;
    std::unique_ptr<IPC::CDataGate> m_gate;
    bool m_ok = false;
};

// The saver executable, seeing the same settings store as this test.
class SaverProcess
{
public:
    // Build the FakeApplication first: the child may look for the application's port as soon as it
    // runs.
    explicit SaverProcess(const QStringList& arguments = QStringList())
    {
        // Starts from the full environment, so that everything but the three folders below stays
        // as it is for this process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This process runs with the test locations of QStandardPaths; the
        // saver must find the same folders.
        env.insert("XDG_CONFIG_HOME",
                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        env.insert("XDG_DATA_HOME", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        env.insert("XDG_CACHE_HOME", QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
        m_process.setProcessEnvironment(env);
        // The saver's own output appears in the test's output, and no pipe has to be read to keep
        // the child from blocking.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // A fresh port for each process, stored before the start so that it is there when the
        // child looks.
        ORVO_Lumetrav1::CSettings().setValue(IPC::peerPortKey(IPC::saverPeerId()),
                                             IPC::pickFreeLoopbackPort());
        // Returns before the child is up. Tests send their commands right away and learn from the
        // reports that it has come to work on them.
        m_process.start(LumTest::binaryDir() + QStringLiteral("/Lumetrav1_saver"), arguments);
    }
    // A failed check returns from the test early and may leave the child running, so it is killed
    // here. The wait is bounded to five seconds and lets the process be reaped.
    ~SaverProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    qint64 processId() const { return m_process.processId(); }
    /// Waits (bounded, with events flowing so that pending sends go out) for
    /// the end; the exit code, -2 for a crash, -3 when still running.
    int waitForExit()
    {
        // An end that was noticed earlier sends no second signal, so the state is tested before
        // waiting for one.
        QSignalSpy finished(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        if (m_process.state() != QProcess::NotRunning && !finished.wait(LumTest::kWaitMs))
            return -3;
        // The exit code means something only after a normal exit; a child ended by a signal it
        // does not handle gives -2.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }

private:
    QProcess m_process;
};

// Steers the saver through the shared settings. A delay of 60000 keeps a file running until the
// test interrupts it, 0 lets it end at once, and a failCode other than 0 is the code expected in
// the finished report. It may be called again while the saver runs, to change what later files
// meet.
void useTestBackend(int delayMs, int failCode = 0)
{
    ORVO_Lumetrav1::CSettings settings;
    settings.setValue(QStringLiteral("SaverTest/backend"), true);
    settings.setValue(QStringLiteral("SaverTest/delayMs"), delayMs);
    settings.setValue(QStringLiteral("SaverTest/failCode"), failCode);
}

// Removes the group by its name, so that the delay and the fail code go together with the switch.
void useRealBackend()
{
    ORVO_Lumetrav1::CSettings().remove(QStringLiteral("SaverTest"));
}

// Hidden files are listed too, so a leftover temporary file with a leading dot would fail a
// comparison. Sorting by name lets the result be compared with a fixed list; a missing folder
// gives an empty one.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// An input for the test backend, which only needs the file to exist.
QString emptyInput(const QTemporaryDir& dir, const QString& name)
{
    // Opening for writing creates the file, and leaving the function closes it. An empty string
    // tells that it could not be made.
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly) ? file.fileName() : QString();
}

// The mean step of grey between neighbouring pixels: lower for a smoother picture.
double roughness(const QImage& image)
{
    // Compares along rows only: a row of greys 10, 14, 11 has steps 4 and 3, so 7 over 2 pairs
    // gives 3.5. The picture must be at least two pixels wide, or the divisor is zero.
    double sum = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x < image.width(); ++x)
            sum += qAbs(qGray(image.pixel(x, y)) - qGray(image.pixel(x - 1, y)));
    return sum / (double(image.width() - 1) * image.height());
}

// Works on a copy, so whatever the saver puts beside the photo lands in the temporary folder.
// Gives an empty string on failure, also when the name is taken already, because QFile::copy does
// not overwrite.
QString copyInput(const QTemporaryDir& dir, const QString& relativePath)
{
    const QString target = dir.filePath(QFileInfo(relativePath).fileName());
    return QFile::copy(LumTest::testDataFile(relativePath), target) ? target : QString();
}

} // namespace

class tst_SaverProcess : public QObject
{
    Q_OBJECT
private slots:
    // The signal spy in waitForExit() can record the exit status only if its type is registered.
    void initTestCase() { qRegisterMetaType<QProcess::ExitStatus>(); }
    // Runs before each test and undoes the backend choice of the one before. A test that wants the
    // scripted backend must ask for it itself.
    void init() { useRealBackend(); }

    // Sends two good raws and a broken one through real processing, then checks the order of the
    // reports, the codes, the batch totals and the files themselves.
    void realRawsOverTheProtocol()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString jpegSource = copyInput(dir, QStringLiteral("raw/Kodak_DC50_DC0008L.KDC"));
        const QString dngSource = copyInput(dir, QStringLiteral("raw/Apple_QuickTake100_Image__2.qtk"));
        const QString broken = copyInput(dir, QStringLiteral("raw/metadata-only/DNG.dng"));
        const QString out = dir.filePath(QStringLiteral("out"));

        // Declared before the saver, so on an early return the child is killed before the
        // application's end closes.
        FakeApplication app;
        QVERIFY(app.isListening());
        SaverProcess saver;
        app.sendFile(jpegSource, out, 0, 0.39, 2);
        app.sendFile(dngSource, out, 3, 0.0); // unknown size: weighed by its decoded size
        app.sendFile(broken, out, 0, 8.0);
        QTRY_COMPARE_WITH_TIMEOUT(app.of("CFileProcessingFinishedCommand").size(), 3, 60000);

        // Per file, in order: started, progress, finished.
        QStringList order;
        // A run of progress reports counts as one entry, since their number depends on the
        // processing; only their place between started and finished matters.
        for (const Report& r : app.reports)
            if (r.id != "CProcessingProgressCommand" || order.isEmpty() || order.last() != "progress")
                order << (r.id == "CFileProcessingStartedCommand"    ? "started"
                          : r.id == "CFileProcessingFinishedCommand" ? "finished"
                                                                     : "progress");
        QCOMPARE(order, QStringList({"started", "progress", "finished", "started", "progress", "finished",
                                     "started", "progress", "finished"}));

        const QList<Report> started = app.of("CFileProcessingStartedCommand");
        const QList<Report> finished = app.of("CFileProcessingFinishedCommand");
        QCOMPARE(started.at(0).input, jpegSource);
        QCOMPARE(finished.at(0).input, jpegSource);
        QCOMPARE(finished.at(0).code, 0);
        QCOMPARE(finished.at(0).output, QDir(out).filePath("Kodak_DC50_DC0008L.jpg"));
        QCOMPARE(started.at(0).output, finished.at(0).output);
        QCOMPARE(finished.at(1).code, 0);
        QCOMPARE(finished.at(1).output, QDir(out).filePath("Apple_QuickTake100_Image__2.dng"));
        QCOMPARE(finished.at(2).input, broken);
        // The code of a processing error. The broken file must not stop the batch or leave
        // anything in the folder, as the list below shows.
        QCOMPARE(finished.at(2).code, 6);
        QCOMPARE(filesIn(out), QStringList({"Apple_QuickTake100_Image__2.dng", "Kodak_DC50_DC0008L.jpg"}));

        for (const Report& p : app.of("CProcessingProgressCommand")) {
            QVERIFY2(p.totalMpx > 0, "a batch with work never weighs 0 megapixels");
            // The small slack allows for rounding when the sizes of the files are summed.
            QVERIFY(p.processedMpx <= p.totalMpx + 1e-9);
            QVERIFY(p.percent >= 0 && p.percent <= 100);
        }
        const Report last = app.of("CProcessingProgressCommand").last();
        QCOMPARE(last.processed, 3);
        QCOMPARE(last.total, 3);
        // The first and the broken file count with the sizes sent along. The second was sent as 0
        // and counts with its decoded 640 x 480 pixels, 0.3072 megapixels, which makes 8.6972 in
        // all.
        QVERIFY(qAbs(last.totalMpx - (0.39 + 0.3072 + 8.0)) < 1e-6);

        // The DNG opens as a raw again; the outputs carry the metadata.
        auto raw = std::make_unique<LibRaw>();
        // LibRaw and Exiv2 take paths as bytes, hence the encoding of the name.
        QCOMPARE(raw->open_file(QFile::encodeName(finished.at(1).output).constData()), 0);
        QCOMPARE(int(raw->imgdata.sizes.iwidth), 640);
        for (const Report& r : {finished.at(0), finished.at(1)}) {
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(r.output).toStdString());
            image->readMetadata();
            QVERIFY(QString::fromStdString(image->exifData()["Exif.Image.Software"].toString())
                        .contains("Orvo Lumetra"));
            // The JPEG was sent with mode 2 and the DNG with the default 0, so the two values also
            // show that options do not spill over from one file to the next.
            QCOMPARE(image->xmpData()["Xmp.lumetra." + kModeKey.toStdString()].toString(),
                     std::string(r.output.endsWith("jpg") ? "2" : "0"));
        }
        // No quit command is sent: losing the application must be enough for a normal exit.
        app.close();
        QCOMPARE(saver.waitForExit(), 0);
    }

    // The choices of the processing dialog travel with each file and reach
    // the processing: the preset's noise reduction smooths the picture, the
    // optical module reshapes it, a low JPEG quality makes a much smaller file.
    void choicesReachTheProcessing()
    {
        // Develops one photo four times, each run differing from the plain one in a single choice.
        // Every run needs its own folder, because the output name comes from the input and is the
        // same for all.
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString source = copyInput(dir, QStringLiteral("raw/Kodak_DC50_DC0008L.KDC"));
        FakeApplication app;
        QVERIFY(app.isListening());
        SaverProcess saver;
        app.sendFile(source, dir.filePath("plain"), 0, 0.0, 0, 95);
        app.sendFile(source, dir.filePath("noise"), 0, 0.0, 2, 95);
        app.sendFile(source, dir.filePath("small"), 0, 0.0, 0, 10);
        app.sendFile(source, dir.filePath("module"), 0, 0.0, 0, 95,
                     QStringLiteral(LUM_MODULE_STORE "/Modules/fixed-lens-canong2.caf"));
        QTRY_COMPARE_WITH_TIMEOUT(app.of("CFileProcessingFinishedCommand").size(), 4, 60000);
        for (const Report& r : app.of("CFileProcessingFinishedCommand"))
            QCOMPARE(r.code, 0);
        const QString name = QStringLiteral("/Kodak_DC50_DC0008L.jpg");
        const QImage plain(dir.filePath("plain") + name);
        const QImage noise(dir.filePath("noise") + name);
        const QImage corrected(dir.filePath("module") + name);
        QVERIFY(!plain.isNull() && !noise.isNull() && !corrected.isNull());
        // The sizes must match before change() runs, since it reads the other picture at the plain
        // one's coordinates.
        QCOMPARE(noise.size(), plain.size());
        QCOMPARE(corrected.size(), plain.size());
        // Mean grey difference per pixel: greys 10, 20 against 12, 20 differ by 2 over 2 pixels,
        // which gives 1.0.
        const auto change = [&](const QImage& other) {
            double sum = 0.0;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    sum += qAbs(qGray(other.pixel(x, y)) - qGray(plain.pixel(x, y)));
            return sum / (double(plain.width()) * plain.height());
        };
        // Being smoother is not enough by itself; the picture must also differ visibly from the
        // plain one. The message prints all three figures.
        QVERIFY2(
            change(noise) > 0.1 && roughness(noise) < roughness(plain),
            qPrintable(QString("%1 %2 %3").arg(change(noise)).arg(roughness(noise)).arg(roughness(plain))));
        QVERIFY2(change(corrected) > 0.1, qPrintable(QString::number(change(corrected))));
        // Quality 10 against 95 on the same picture: less than half the bytes leaves no doubt that
        // the value was used.
        QVERIFY(QFileInfo(dir.filePath("small") + name).size() <
                QFileInfo(dir.filePath("plain") + name).size() / 2);
        app.close();
        QCOMPARE(saver.waitForExit(), 0);
    }

    void destinationProblemsOverTheProtocol()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Apple_QuickTake100_IMAGE01.QTK"));
        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        // Readable and enterable but not writable. This holds back an ordinary user only; root is
        // not bound by permission bits.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        FakeApplication app;
        SaverProcess saver;
        app.sendFile(input, locked, 3);
        // This input was never created, so code 1 stands for a missing input, while the unwritable
        // folder above gives 4.
        app.sendFile(dir.filePath(QStringLiteral("gone.QTK")), dir.filePath("out"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(app.of("CFileProcessingFinishedCommand").size(), 2, 30000);
        QCOMPARE(app.of("CFileProcessingFinishedCommand").at(0).code, 4);
        QCOMPARE(app.of("CFileProcessingFinishedCommand").at(1).code, 1);
        QCOMPARE(filesIn(locked), QStringList());
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void cancelDropsQueuedAndRunningFiles()
    {
        QTemporaryDir dir;
        QStringList inputs;
        for (int i = 0; i < 4; ++i)
            inputs << emptyInput(dir, QStringLiteral("IMG_%1.CR2").arg(i));
        const QString out = dir.filePath(QStringLiteral("out"));
        useTestBackend(60000);
        FakeApplication app;
        SaverProcess saver;
        for (int i = 0; i < 3; ++i)
            app.sendFile(inputs.at(i), out, 0, 1.0);
        // One started report for three files sent: the others wait, so the cancel meets both a
        // running file and queued ones.
        QTRY_COMPARE_WITH_TIMEOUT(app.of("CFileProcessingStartedCommand").size(), 1, LumTest::kWaitMs);
        app.send(CCancelPendingTasksCommand());
        // The next file shows that the saver went on after the cancel.
        useTestBackend(0);
        app.sendFile(inputs.at(3), out, 3, 2.0);
        // The count of 1 also proves that the cancelled files sent no finished report, as theirs
        // would have come earlier.
        QTRY_COMPARE_WITH_TIMEOUT(app.of("CFileProcessingFinishedCommand").size(), 1, LumTest::kWaitMs);

        const Report finished = app.of("CFileProcessingFinishedCommand").first();
        QCOMPARE(finished.input, inputs.at(3));
        QCOMPARE(finished.code, 0);
        // The first file and the one sent after the cancel; the two that were waiting did not
        // start.
        QCOMPARE(app.of("CFileProcessingStartedCommand").size(), 2);
        QCOMPARE(filesIn(out), QStringList({"IMG_3.dng"}));
        // A new batch: only the file sent after the cancel counts.
        const Report last = app.of("CProcessingProgressCommand").last();
        QCOMPARE(last.total, 1);
        QCOMPARE(last.processed, 1);
        QCOMPARE(last.totalMpx, 2.0);
    }

    void backendFailureIsReported()
    {
        QTemporaryDir dir;
        const QString input = emptyInput(dir, QStringLiteral("IMG_1.NEF"));
        // The scripted failure applies to the file that exists. The missing one must still give 1
        // and not 4, so a missing input takes precedence over the backend's result.
        useTestBackend(0, 4);
        FakeApplication app;
        SaverProcess saver;
        app.sendFile(input, dir.filePath("out"), 0);
        app.sendFile(dir.filePath(QStringLiteral("missing.NEF")), dir.filePath("out"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(app.of("CFileProcessingFinishedCommand").size(), 2, LumTest::kWaitMs);
        QCOMPARE(app.of("CFileProcessingFinishedCommand").at(0).code, 4);
        QCOMPARE(app.of("CFileProcessingFinishedCommand").at(1).code, 1);
    }

    void quitEndsAtOnceWithoutOutput()
    {
        QTemporaryDir dir;
        const QString input = emptyInput(dir, QStringLiteral("IMG_1.NEF"));
        // With a minute of work ahead, the file is still running when the quit comes.
        useTestBackend(60000);
        FakeApplication app;
        SaverProcess saver;
        app.sendFile(input, dir.filePath("out"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(app.of("CFileProcessingStartedCommand").size(), 1, LumTest::kWaitMs);
        app.send(CQuitCommand());
        QCOMPARE(saver.waitForExit(), 0);
        QCOMPARE(filesIn(dir.filePath("out")), QStringList());
    }

    void quitMidFileLeavesNothingBeside_data()
    {
        QTest::addColumn<bool>("byParentsDeath");
        QTest::newRow("quit command") << false;
        // An application that dies is told to the saver once for each of
        // its threads that ends: the repeats must not cut the quit short.
        QTest::newRow("parent's death, told three times") << true;
    }
    // A file cut off by the application's quit is wound down as a cancelled
    // one is: the photo's own output folder made for it goes again.
    void quitMidFileLeavesNothingBeside()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(bool, byParentsDeath);
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/RAW_NIKON_D1.NEF"));
        QVERIFY(!input.isEmpty());
        // The command below names no output folder, so the saver makes this one beside the photo.
        // It is built by hand because sendFile() would create the folder it is given.
        const QString own = QFileInfo(input).absolutePath() + QStringLiteral("/Orvo");
        FakeApplication app;
        SaverProcess saver;
        // The strongest mode, so that the file still runs when the quit comes.
        app.send(CFileProcessCommand(
            input, QString(),
            QStringLiteral("Dictionary = { NoiseActive = true, NoiseRemovalMethod = \"DeepRaw2RGB\" }\n"),
            {{kModeKey, 2}}, 2.7, 90, 2, QString(), 3));
        // The folder appearing is the sign that work on the file has begun and that there is
        // something to clear away.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(own).isDir(), LumTest::kWaitMs);
        if (byParentsDeath) {
            // Apart, as thread ends are: signals sent at once arrive as one.
            for (int i = 0; i < 3; ++i) {
                ::kill(pid_t(saver.processId()), SIGTERM);
                QThread::msleep(5);
            }
        } else {
            app.send(CQuitCommand());
        }
        // An unhandled SIGTERM would end the process by signal and give -2; 0 shows that the saver
        // wound itself down.
        QCOMPARE(saver.waitForExit(), 0);
        // A file that was done in time rightly keeps its folder, so there is nothing left to
        // check.
        if (!app.of("CFileProcessingFinishedCommand").isEmpty())
            QSKIP("The file was done before the quit came");
        QVERIFY2(!QFileInfo::exists(own), qPrintable(filesIn(own).join(QLatin1Char(' '))));
    }

    void crashLeavesAReport()
    {
        // This folder is not the test's own and may hold earlier reports, so the number before the
        // crash is compared with the one after.
        const QString crashFolder = ORVO_Lumetrav1::CStorageLocation::crashTempFilesPath();
        const QStringList before = QDir(crashFolder).entryList({"Orvo Lumetra_saver_*.dmp"}, QDir::Files);
        FakeApplication app;
        SaverProcess saver;
        app.send(CCrashCommand());
        // -2 tells that the process really crashed and did not exit by itself.
        QCOMPARE(saver.waitForExit(), -2);
        const QStringList after = QDir(crashFolder).entryList({"Orvo Lumetra_saver_*.dmp"}, QDir::Files);
        QCOMPARE(after.size(), before.size() + 1);
    }

    void endsWhenTheApplicationGoes()
    {
        QTemporaryDir dir;
        const QString input = emptyInput(dir, QStringLiteral("IMG_1.NEF"));
        useTestBackend(0);
        FakeApplication app;
        // The command line the application gives in its test storage mode.
        SaverProcess saver({"--mode", "test", "--preferences", dir.filePath("preferences.ini")});
        app.sendFile(input, dir.filePath("out"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(app.of("CFileProcessingFinishedCommand").size(), 1, LumTest::kWaitMs);
        // The file is done and the saver idle by now, so this covers the application's going
        // without work under way.
        app.close();
        QCOMPARE(saver.waitForExit(), 0);
    }
};

LUM_TEST_GUILESS_MAIN(tst_SaverProcess)
#include "tst_SaverProcess.moc"
