/*
 * Starts and stops the correction engine inside the test process and compares the application log,
 * the log thresholds, the device selection policy and the engine's own configuration with what the
 * stored settings should give. Settings, resource, policy, thresholds and engine are all
 * process-wide, so init() empties the settings before a test and cleanup() stops the engine after
 * it. Tests write settings first, then call initializeEngine(), then take the log. Taking the log
 * also empties it, so each comparison covers just the lines since the previous take.
 */
#include "support/TestMain.h"

#include "LogCapture.h"

#include "RiVurezaDizev/modules/correctionEngine/CELogBridge.h"
#include "RiVurezaDizev/modules/correctionEngine/CEutils.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QFile>
#include <QTextStream>

namespace ML = Orvo::MachineLearning;

namespace {

// The number is the pool setting as stored, in megabytes, and not the byte count passed to the
// engine. With nothing stored it reads 2048.
const QString kEnter = QStringLiteral("D Enter to initialization of CE (titlePoolMaxRAM = %1)");
const QString kExit = QStringLiteral("D Exit from initialization of CE (titlePoolMaxRAM = %1)");
const QString kInitialized = QStringLiteral("D Orvo::Engine initialized successfully");
// Logged with the error letter E even when automatic selection is the normal outcome, so a start
// without any stored settings shows it too.
const QString kAutoSet = QStringLiteral("E Was set GPU device: Auto selection");

// Removes the four keys these tests use before writing the given ones, so a value from an earlier
// data row cannot leak into the next. An empty map therefore means that nothing is stored and the
// defaults apply.
void setSettings(const QVariantMap& values)
{
    ORVO_Lumetrav1::CSettings settings;
    for (const QString& key : {QStringLiteral("OrvoTitlePoolMaxRAM64"), QStringLiteral("Orvo_FileLogLevel"),
                               QStringLiteral("Orvo_ConsoleLogLevel"), QStringLiteral("selectedDeviceId")})
        settings.remove(key);
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
}

// Rebuilds the log line from the same resource the engine start reads, so editing the toggles does
// not break the tests. If the resource cannot be opened the result is an empty string, which no
// logged line equals, and the comparison fails.
QString featureTogglesLine()
{
    QFile file(QStringLiteral(":/presets/lumetra1.lua"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QStringLiteral("D GOT data from ft :") + QTextStream(&file).readAll() + QStringLiteral(":");
}

int policyIndex()
{
    return int(ML::GetCurrentSelectionPolicy().index());
}

} // namespace

class tst_EngineStartup : public QObject
{
    Q_OBJECT
private:
    LumTest::AppLogReader m_log;

private slots:
    void initTestCase() { QVERIFY(m_log.start()); }

    void init()
    {
        // The log is taken after the settings are written, so lines left from before the test are
        // dropped.
        setSettings({});
        m_log.take();
    }

    void cleanup()
    {
        // Runs even when a test failed halfway. Stopping logs a line whether or not the engine was
        // running, hence the take after it.
        finalizeEngine();
        m_log.take();
    }

    void stopWithoutStartOnlyLogs()
    {
        finalizeEngine();
        QCOMPARE(m_log.take(), QStringList{"D CE uninitialized"});
    }

    void missingResourceFailsBeforeAnythingIsTouched()
    {
        // A policy other than automatic is set first. If the failed start had already applied its
        // device setting, the check for CPUDevice below would notice.
        QVERIFY(ML::SetCurrentSelectionPolicy(ML::CPUDevice()));
        Q_CLEANUP_RESOURCE(correctionEngine);
        const bool started = initializeEngine();
        // Registered again before the first check: a failing QVERIFY returns from the function at
        // once and would leave the later tests without the resource.
        Q_INIT_RESOURCE(correctionEngine);

        QVERIFY(!started);
        // The whole log is compared, so this also shows that a failed start writes no exit line.
        QCOMPARE(m_log.take(),
                 (QStringList{kEnter.arg(2048),
                              "E Feature toggles file cannot be opened: :/presets/lumetra1.lua"}));
        QVERIFY(!Orvo::GetLoggingCallback());
        QCOMPARE(fileLogThreshold(), 4);
        QCOMPARE(consoleLogThreshold(), 5);
        QVERIFY(std::holds_alternative<ML::CPUDevice>(ML::GetCurrentSelectionPolicy()));
        QVERIFY(!Orvo::Engine::IsInitialized());
    }

    void startWithNoSettingsStored()
    {
        QVERIFY(initializeEngine("client", "1.0"));
        QCOMPARE(m_log.take(), (QStringList{kEnter.arg(2048), featureTogglesLine(), kAutoSet, kInitialized,
                                            kExit.arg(2048)}));

        const Orvo::Engine::Configuration configuration = Orvo::Engine::GetConfiguration();
        QCOMPARE(configuration.kind, 2);
        // 2048 MB in bytes: 2048 * 1048576 = 2147483648.
        QCOMPARE(configuration.poolMaxMemory, uint64_t(2147483648));
        QCOMPARE(configuration.clientName, std::string("client"));
        QCOMPARE(configuration.clientVersion, std::string("1.0"));
        QVERIFY(configuration.features.GetValueForKey("ImprovedCrossTalk").AsBool());
        QCOMPARE(fileLogThreshold(), 4);
        QCOMPARE(consoleLogThreshold(), 5);
        // The engine's minimum level is the lower of the two thresholds, here min(4, 5) = 4, so
        // that neither log loses messages it wants.
        QCOMPARE(Orvo::GetDefaultLoggerMinimumLevel(), 4);
        QVERIFY(Orvo::GetLoggingCallback() == &engineLogCallback);
        QVERIFY(std::holds_alternative<ML::AutoSelection>(ML::GetCurrentSelectionPolicy()));

        // The order counts, as the vectors are compared element by element. storedSettings()
        // relies on there being seven entries.
        const std::vector<Orvo::BodyType> bodies{9002, 9003, 9005, 9014, 13015, 13016, 13017};
        QCOMPARE(Orvo::Engine::GetCameraBodyBlackList(), bodies);
        for (Orvo::BodyType body : bodies)
            QCOMPARE(Orvo::Engine::GetCameraBodyBlackListOptions(body),
                     (Orvo::Dictionary{{Orvo::kCameraBodyBlacklistImageRaw, true}}));

        // A second start does nothing at all.
        QVERIFY(initializeEngine());
        QCOMPARE(m_log.take(), QStringList());
        // The second call passed no client name, so the name from the first start shows that the
        // configuration was left alone.
        QCOMPARE(Orvo::Engine::GetConfiguration().clientName, std::string("client"));

        finalizeEngine();
        QCOMPARE(m_log.take(), QStringList{"D CE uninitialized"});
        QVERIFY(!Orvo::Engine::IsInitialized());
        QVERIFY(!Orvo::GetLoggingCallback());
    }

    void deviceSetting_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<int>("policy"); // index in the selection-policy variant
        QTest::addColumn<QStringList>("deviceLines");

        const QStringList fallback{kAutoSet};
        QTest::newRow("auto selection") << "Auto selection" << 0 << QStringList{kAutoSet};
        QTest::newRow("processor only")
            << "Use CPU Only" << 1 << QStringList{"E Was set GPU device: Use CPU Only"};
        // The setting is matched with its exact letter case. Anything else is looked up as a
        // device identifier, and a failed lookup logs two lines: the refusal, then the automatic
        // selection.
        QTest::newRow("other letter case is an identifier")
            << "use cpu only" << 0
            << QStringList{"E There is no GPU devices with ID:use cpu only. Will be set Auto selection",
                           kAutoSet};
        QTest::newRow("unknown graphics device")
            << "pci:0000:01:00.0" << 0
            << QStringList{"E There is no GPU devices with ID:pci:0000:01:00.0. Will be set Auto selection",
                           kAutoSet};
    }

    void deviceSetting()
    {
        QFETCH(QString, deviceId);
        QFETCH(int, policy);
        QFETCH(QStringList, deviceLines);
        // Starts from the policy the row does not expect: automatic (index 0) for the processor
        // row and processor (index 1) for the others. A start that never touched the policy would
        // fail policyIndex() below.
        QVERIFY(ML::SetCurrentSelectionPolicy(
            deviceId == QLatin1String("Use CPU Only") ? ML::SelectionPolicy() : ML::CPUDevice()));
        setSettings({{QStringLiteral("selectedDeviceId"), deviceId}});

        QVERIFY(initializeEngine());
        QCOMPARE(m_log.take(), (QStringList{kEnter.arg(2048), featureTogglesLine()} + deviceLines +
                                QStringList{kInitialized, kExit.arg(2048)}));
        QCOMPARE(policyIndex(), policy);
    }

    void refusedDeviceIsReported()
    {
        // Called directly, because an unknown identifier in the settings is replaced by automatic
        // selection and would never reach the refusal by the engine. The second argument is the
        // name that appears in the log.
        applyGpuSelectionPolicy(ML::GPUDevice{"Phantom GPU", "pci:1", ML::kFullySupported}, "Phantom GPU");
        QCOMPARE(m_log.take(), QStringList{"E Failed to set: Phantom GPU"});
    }

    void storedSettings_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<bool>("started");
        // Holds the stored number of megabytes, which storedSettings() turns into bytes. The
        // exception is the saturated row, where it is already the expected byte count. Rows that
        // do not start never have it compared.
        QTest::addColumn<quint64>("poolBytes");
        QTest::addColumn<int>("fileThreshold");
        QTest::addColumn<int>("consoleThreshold");
        QTest::addColumn<QStringList>("lines"); // each must appear, in this order

        QTest::newRow("all levels") << QVariantMap{{"OrvoTitlePoolMaxRAM64", 100},
                                                   {"Orvo_FileLogLevel", 1},
                                                   {"Orvo_ConsoleLogLevel", 3}}
                                    << true << quint64(100) << 1 << 3
                                    << QStringList{
                                           kEnter.arg(100),
                                           "I CE INFO: Started (pool limit 100 MB, 5 feature toggles)",
                                           kExit.arg(100)};
        QTest::newRow("zero pool memory cannot start")
            << QVariantMap{{"OrvoTitlePoolMaxRAM64", 0}} << false << quint64(0) << 4 << 5
            << QStringList{kEnter.arg(0), kAutoSet,
                           "E CE ERROR: Cannot start: the tile pool memory limit is 0 bytes",
                           "E Orvo::Engine was not correctly initialized!"};
        // Text that is not a number becomes 0, for the pool as well as for the file threshold. The
        // pool of 0 then stops the start, while the console threshold, which is not stored, stays
        // at 5.
        QTest::newRow("text settings read as 0")
            << QVariantMap{{"OrvoTitlePoolMaxRAM64", "lots"}, {"Orvo_FileLogLevel", "high"}} << false
            << quint64(0) << 0 << 5
            << QStringList{kEnter.arg(0), "E Orvo::Engine was not correctly initialized!"};
        // This many megabytes does not fit into 64 bits once converted to bytes, so the largest
        // 64-bit value is expected instead of a wrapped product.
        QTest::newRow("huge pool saturates")
            << QVariantMap{{"OrvoTitlePoolMaxRAM64", "18446744073709551615"}} << true
            << quint64(18446744073709551615ULL) << 4 << 5
            << QStringList{kEnter.arg(QStringLiteral("18446744073709551615"))};
    }

    void storedSettings()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(bool, started);
        QFETCH(quint64, poolBytes);
        QFETCH(int, fileThreshold);
        QFETCH(int, consoleThreshold);
        QFETCH(QStringList, lines);
        setSettings(settings);
        // Thresholds default to the current ones: start from the process defaults.
        setFileLogThreshold(4);
        setConsoleLogThreshold(5);

        QCOMPARE(initializeEngine(), started);
        QCOMPARE(fileLogThreshold(), fileThreshold);
        QCOMPARE(consoleLogThreshold(), consoleThreshold);
        QCOMPARE(Orvo::GetDefaultLoggerMinimumLevel(), qMin(fileThreshold, consoleThreshold));
        const QStringList logged = m_log.take();
        int from = 0;
        for (const QString& line : lines) {
            // Compares whole lines and continues from the previous match, so other lines may stand
            // between the expected ones but their order must hold. A line not found gives -1.
            from = logged.indexOf(line, from);
            QVERIFY2(from >= 0, qPrintable(line + QStringLiteral("\nnot in order in\n") + logged.join('\n')));
        }
        if (started) {
            // The shift by 20 turns megabytes into bytes: 100 becomes 104857600. The cast is
            // needed because QCOMPARE wants both sides to have one type, and uint64_t and quint64
            // can be different types of the same size.
            QCOMPARE(quint64(Orvo::Engine::GetConfiguration().poolMaxMemory),
                     poolBytes == 18446744073709551615ULL ? poolBytes : poolBytes << 20);
            QCOMPARE(Orvo::Engine::GetCameraBodyBlackList().size(), size_t(7));
        } else {
            // A refused start must leave nothing half done: no running engine and no camera
            // blacklist.
            QVERIFY(!Orvo::Engine::IsInitialized());
            QVERIFY(Orvo::Engine::GetCameraBodyBlackList().empty());
        }
    }
};

LUM_TEST_GUILESS_MAIN(tst_EngineStartup)
#include "tst_EngineStartup.moc"
