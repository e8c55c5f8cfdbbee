/*
 * Checks the Linux hardware information from the parsers up to the collector. The parsers get
 * fixed text in the format of /proc, the graphics cards come from a folder tree built like /sys,
 * and the report test joins both by handing CLinuxHardwareInfo its own root folders. kCpuInfo and
 * kMemInfo feed the parser tests and the report, so a changed figure there changes expected values
 * in both. The collector tests and the OS name test read the machine they run on, so they check
 * mostly loose conditions there. init() has to run before a version or report is read.
 */
#include "RiVurezaDizev/modules/feedbackManager/HardwareCollector.h"
#include "RiVurezaDizev/modules/feedbackManager/HardwareInfo.h"
#include "RiVurezaDizev/modules/feedbackManager/OsVersion.h"
#include "support/TestMain.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {
// Creates the parent folders first, so tests can write deep /proc and /sys paths into an empty
// temporary folder.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Two cores with the same model but different clocks, so a test can tell which clock is chosen.
const QByteArray kCpuInfo =
    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
    "cpu MHz\t\t: 3192.000\n\nprocessor\t: 1\nmodel name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
    "cpu MHz\t\t: 4600.123\n\n";
// Neither size is a whole number of MB: 16776204 / 1024 is just above 16383, and 2097148 / 1024
// just below 2048.
const QByteArray kMemInfo =
    "MemTotal:       16776204 kB\nMemFree:         1234567 kB\nSwapTotal:       2097148 kB\n"
    "SwapFree:        2097148 kB\n";
} // namespace

/// The Linux hardware information: parsers on fixtures, the report, the collector.
class tst_HardwareInfo : public QObject
{
    Q_OBJECT
private slots:
    void cpuInfo_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("model");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("count");
        // The speed is the highest clock, turned from MHz into GHz: 4600.123 becomes 4.600123. The
        // count is the number of "processor" entries.
        QTest::newRow("x86") << kCpuInfo << "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz" << 4.600123 << 2;
        // With no "model name" line the "Hardware" line supplies the model. BogoMIPS isn't a
        // clock, so the speed stays 0.
        QTest::newRow("arm without clock")
            << QByteArray("processor : 0\nBogoMIPS : 38.40\n\nprocessor : 1\n\nHardware : BCM2835\n")
            << "BCM2835" << 0.0 << 2;
        QTest::newRow("empty") << QByteArray() << "" << 0.0 << 0;
        // A clock that isn't a number gives speed 0, but the core is still counted.
        QTest::newRow("garbage clock") << QByteArray("processor : 0\ncpu MHz : fast\n") << "" << 0.0 << 1;
        // The fastest core is not always the last one listed.
        QTest::newRow("fast core first")
            << QByteArray("processor : 0\ncpu MHz : 4600.0\n\nprocessor : 1\ncpu MHz : 800.0\n") << "" << 4.6
            << 2;
        // A 32-bit ARM board names the core, then the SoC and the board: the core is the model.
        QTest::newRow("arm with model name")
            << QByteArray("processor : 0\nmodel name : ARMv7 Processor rev 4 (v7l)\n\nHardware : BCM2835\n"
                          "Model : Raspberry Pi 3 Model B Rev 1.2\n")
            << "ARMv7 Processor rev 4 (v7l)" << 0.0 << 1;
    }

    void cpuInfo()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, model);
        QFETCH(double, speed);
        QFETCH(int, count);
        const CLinuxHardwareInfo::CpuInfo info = CLinuxHardwareInfo::parseCpuInfo(text);
        QCOMPARE(info.model, model);
        // Compared with a tolerance, as a division from MHz to GHz needn't give exactly the same
        // double as the literal.
        QVERIFY(qAbs(info.speed - speed) < 1e-9);
        QCOMPARE(info.count, count);
    }

    void memInfo()
    {
        // Starts at -1, a value the parser must overwrite, so an untouched result can't pass.
        int memory = -1, swap = -1;
        CLinuxHardwareInfo::parseMemInfo(kMemInfo, &memory, &swap);
        QCOMPARE(memory, 16383);
        // The division rounds down: 2047.996 becomes 2047, not 2048.
        QCOMPARE(swap, 2047);
        // Both outputs still hold the sizes from the first call; bad input must reset them to 0,
        // not leave them alone.
        CLinuxHardwareInfo::parseMemInfo("MemTotal: -5 kB\nSwapTotal: lots kB\n", &memory, &swap);
        QCOMPARE(memory, 0);
        QCOMPARE(swap, 0);
        // -5 / 1024 is 0 in integer division anyway, whereas -8192 / 1024 would be -8. This line
        // is what shows that negative sizes are turned into 0.
        CLinuxHardwareInfo::parseMemInfo("MemTotal: -8192 kB\nSwapTotal: 4096 kB\n", &memory, &swap);
        QCOMPARE(memory, 0);
        QCOMPARE(swap, 4);
    }

    void drmCards()
    {
        // card0: ids and a driver; card1: nothing readable; card0-HDMI-A-1: a connector, not a card.
        QTemporaryDir dir;
        writeFile(dir.filePath("class/drm/card0/device/vendor"), "0x8086\n");
        writeFile(dir.filePath("class/drm/card0/device/device"), "0x3e92\n");
        QDir().mkpath(dir.filePath("bus/pci/drivers/i915"));
        // The driver is a symbolic link, as in sysfs, and its name is the last part of the link's
        // target. The link can be made only after the writes above have created the device folder.
        QVERIFY(
            QFile::link(dir.filePath("bus/pci/drivers/i915"), dir.filePath("class/drm/card0/device/driver")));
        QDir().mkpath(dir.filePath("class/drm/card1"));
        QDir().mkpath(dir.filePath("class/drm/card0-HDMI-A-1"));
        QStringList models;
        for (const GPUData& gpu : CLinuxHardwareInfo::readDrmCards(dir.path()))
            models << gpu.model;
        // The ids lose their "0x" and line end. A card with neither ids nor driver falls back to
        // its folder name, and the connector is left out.
        QCOMPARE(models, QStringList({"i915 [8086:3e92]", "card1"}));
    }

    void osNameFromOsRelease()
    {
        if (!QFile::exists("/etc/os-release"))
            QSKIP("no /etc/os-release here");
        // The file is shell assignments; read as INI the quoted value comes out bare.
        const QString prettyName =
            QSettings("/etc/os-release", QSettings::IniFormat).value("PRETTY_NAME").toString();
        if (prettyName.isEmpty())
            QSKIP("no PRETTY_NAME here");
        // Built without arguments, it reads the real system and not a fixture tree.
        CLinuxHardwareInfo info;
        info.init();
        QCOMPARE(info.version(), prettyName);
    }

    void versionAtLeast_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("required");
        QTest::addColumn<bool>("atLeast");
        QTest::newRow("equal") << "10.0.19041"
                               << "10.0.19041" << true;
        QTest::newRow("newer") << "10.0.22000"
                               << "10.0.19041" << true;
        QTest::newRow("older") << "10.0.17763"
                               << "10.0.19041" << false;
        // A missing version on either side gives false.
        QTest::newRow("no current") << ""
                                    << "10.0" << false;
        // QVersionNumber itself orders 10.0 above an empty version, so a plain comparison would
        // say true here; the function has to treat this case separately.
        QTest::newRow("no requirement") << "10.0"
                                        << "" << false;
    }

    void versionAtLeast()
    {
        QFETCH(QString, current);
        QFETCH(QString, required);
        QFETCH(bool, atLeast);
        QCOMPARE(isVersionAtLeast(QVersionNumber::fromString(current), QVersionNumber::fromString(required)),
                 atLeast);
    }

    void reportFromFixtureTrees()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("proc/cpuinfo"), kCpuInfo);
        writeFile(dir.filePath("proc/meminfo"), kMemInfo);
        writeFile(dir.filePath("sys/class/drm/card0/device/vendor"), "0x8086\n");
        writeFile(dir.filePath("sys/class/drm/card0/device/device"), "0x3e92\n");
        QDir().mkpath(dir.filePath("sys/class/drm/card0-HDMI-A-1"));
        DisplayData display;
        display.model = QStringLiteral("Screen A");
        display.width = 2400;
        display.height = 1350;
        display.resolution = 120.5;
        // The displays are passed in, and the two folders stand in for /proc and /sys, so these
        // parts of the report don't depend on the machine.
        CLinuxHardwareInfo info({display}, dir.filePath("proc"), dir.filePath("sys"));
        info.init();
        const QString report = info.hardwareReport();
        QVERIFY(report.startsWith(
            QStringLiteral("-----------Hardware Info begin--------------\nSYS_Platform: Linux\n")));
        QVERIFY(report.endsWith(QStringLiteral("\n-----------Hardware Info end--------------")));
        // The speed has six significant digits, so 4.600123 prints as 4.60012. There is no driver
        // link in this tree, so the GPU model is the ids alone, and the connector folder doesn't
        // raise the GPU count.
        QVERIFY(report.contains(
            QStringLiteral("\nSYS_CPU_Model: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
                           "SYS_CPU_Speed: 4.60012\nSYS_CPU_Count: 2\nSYS_Memory_Size: 16383\n"
                           "SYS_Swap_Size: 2047\nSYS_OpenCL_Available: false\n"
                           "Number of GPUs found: 1\nGPU #1:\nSYS_GPU_Model: [8086:3e92]\n")));
        QVERIFY(report.contains(
            QStringLiteral("\nNumber of displays found: 1\nDisplay #1:\nSYS_Display_Model: Screen A\n"
                           "SYS_Display_Width: 2400\nSYS_Display_Height: 1350\n"
                           "SYS_Display_Resolution: 120.5\n")));
    }

    void collectorOnThisMachine()
    {
        HardwareCollector collector(0, nullptr);
        QSignalSpy finished(&collector, &HardwareCollector::finished);
        collector.start();
        collector.start(); // a second start while running does nothing
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.size(), 1);
        const ComputerData* data = collector.data();
        QVERIFY(data);
        // The signal hands over a pointer to the collector's own record, not to a copy.
        QCOMPARE(finished.first().at(0).value<const ComputerData*>(), data);
        QCOMPARE(data->platform, QStringLiteral("Linux"));
        QVERIFY(!data->cpuModel.isEmpty() || data->cpuCount > 0);
        QVERIFY(data->cpuCount > 0);
        QVERIFY(data->memorySize > 0);
        QVERIFY(!data->displays.isEmpty()); // the offscreen platform has one screen
        // Its 800 x 600 pixels, whatever the scale the desktop draws at.
        QCOMPARE(data->displays.first().width, 800);
        QCOMPARE(data->displays.first().height, 600);
        collector.start(); // done: nothing more, and the record handed over stays the same
        // Expects the wait to run out: a start after completion must not emit again or replace the
        // record, because receivers may still hold the pointer.
        QVERIFY(!finished.wait(300));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(collector.data(), data);
    }

    void collectorDestroyedWhileRunning()
    {
        // Deletes the collector right after its start. Repeating this gives a fault that depends
        // on timing more chances to show.
        for (int i = 0; i < 20; ++i) {
            auto* collector = new HardwareCollector(0, nullptr);
            QSignalSpy finished(collector, &HardwareCollector::finished);
            collector->start();
            delete collector;
            // Delivers events still queued, so a signal sent after the deletion would be caught by
            // the check below.
            QCoreApplication::processEvents();
            QCOMPARE(finished.size(), 0);
        }
    }
};

LUM_TEST_MAIN(tst_HardwareInfo)
#include "tst_HardwareInfo.moc"
