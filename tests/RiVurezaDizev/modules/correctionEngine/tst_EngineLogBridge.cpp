/*
 * Feeds lines to the engine's log callback and checks which of them reach the application log and
 * which reach Qt's message output. Each output has its own threshold and takes levels 1 to 4 from
 * that threshold up. The thresholds outlive a test, so the order of the slots matters: the first
 * one reads the starting values before others change them. One log reader, started in
 * initTestCase(), serves the whole class.
 */
#include "support/TestMain.h"

#include "LogCapture.h"

#include "RiVurezaDizev/modules/correctionEngine/CELogBridge.h"

#include <QThread>

namespace {

// The callback takes a va_list, as a C logger passes it, so this helper builds one from ordinary
// arguments.
void engineLine(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    engineLogCallback("Engine", static_cast<Orvo::LogLevel>(level), format, args);
    va_end(args);
}

} // namespace

class tst_EngineLogBridge : public QObject
{
    Q_OBJECT
private:
    LumTest::AppLogReader m_log;

private slots:
    void initTestCase() { QVERIFY(m_log.start()); }

    void startsWithErrorsToTheApplicationLogOnly()
    {
        // These are starting values, so this test has to stay ahead of those that set thresholds.
        // With 4 for the file and 5 for the console, the warning at level 3 goes nowhere and the
        // error at level 4 reaches the file only.
        QCOMPARE(fileLogThreshold(), 4);
        QCOMPARE(consoleLogThreshold(), 5);
        LumTest::QtMessageCapture console;
        engineLine(3, "%s", "a warning");
        engineLine(4, "%s", "an error");
        QCOMPARE(m_log.take(), QStringList{"E CE ERROR: an error"});
        QCOMPARE(console.take(), QStringList());
    }

    void thresholds_data()
    {
        QTest::addColumn<int>("fileThreshold");
        QTest::addColumn<int>("consoleThreshold");
        // The expected minimum is the lower of the two thresholds, for example 2 for a file
        // threshold of 5 and a console threshold of 2.
        QTest::addColumn<int>("engineMinimum");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fileLines");
        QTest::addColumn<QStringList>("consoleLines");

        QTest::newRow("debug to the file only")
            << 1 << 3 << 1 << 1 << "d" << QStringList{"D CE DEBUG: d"} << QStringList();
        QTest::newRow("warning to both") << 1 << 3 << 1 << 3 << "w" << QStringList{"W CE WARNING: w"}
                                         << QStringList{"warning CE WARNING: w"};
        QTest::newRow("empty info still a line")
            << 5 << 2 << 2 << 2 << "" << QStringList() << QStringList{"info CE INFO: "};
        QTest::newRow("error is critical")
            << 0 << 0 << 0 << 4 << "e" << QStringList{"E CE ERROR: e"} << QStringList{"critical CE ERROR: e"};
        QTest::newRow("debug on the console")
            << 4 << 1 << 1 << 1 << "x" << QStringList() << QStringList{"debug CE DEBUG: x"};
        QTest::newRow("level 5 goes nowhere") << 0 << 0 << 0 << 5 << "x" << QStringList() << QStringList();
        // Even a threshold of -1 does not let level 0 through, just as level 5 is dropped in the
        // row above.
        QTest::newRow("level 0 goes nowhere") << -1 << -1 << -1 << 0 << "x" << QStringList() << QStringList();
        QTest::newRow("thresholds of 5 take nothing")
            << 5 << 5 << 5 << 4 << "x" << QStringList() << QStringList();
        // The percent marks arrive through "%s" and must come out unchanged; a second pass through
        // printf or QString::arg could alter them.
        QTest::newRow("text is never reformatted")
            << 1 << 5 << 1 << 2 << "%s %1 %n" << QStringList{"I CE INFO: %s %1 %n"} << QStringList();
    }

    void thresholds()
    {
        QFETCH(int, fileThreshold);
        QFETCH(int, consoleThreshold);
        QFETCH(int, engineMinimum);
        QFETCH(int, level);
        QFETCH(QString, text);
        QFETCH(QStringList, fileLines);
        QFETCH(QStringList, consoleLines);

        setFileLogThreshold(fileThreshold);
        setConsoleLogThreshold(consoleThreshold);
        // The setters also pass the combined minimum on to the engine's own logger, so both values
        // are compared.
        QCOMPARE(Orvo::GetDefaultLoggerMinimumLevel(), engineMinimum);
        QCOMPARE(lowestEngineLogThreshold(), engineMinimum);
        LumTest::QtMessageCapture console;
        engineLine(level, "%s", text.toLatin1().constData());
        QCOMPARE(m_log.take(), fileLines);
        QCOMPARE(console.take(), consoleLines);
    }

    void longTextIsCut()
    {
        setFileLogThreshold(1);
        setConsoleLogThreshold(5);
        const QByteArray text(6000, 'a');
        engineLine(1, "%s", text.constData());
        // Of 6000 characters 4999 are kept and the rest is dropped without a mark. The level
        // prefix does not count towards that limit.
        QCOMPARE(m_log.take(), QStringList{"D CE DEBUG: " + QString(4999, QLatin1Char('a'))});
    }

    void latin1TextArrivesAsUtf8()
    {
        setFileLogThreshold(1);
        // Byte 0xe9 is an accented e in Latin-1 and becomes the two bytes c3 a9 in UTF-8, hence
        // the check on raw bytes below.
        engineLine(3, "caf%s", "\xe9");
        // The line carries the calling thread's id in hexadecimal. Only the end is compared, so
        // what stands before the level letter is left open.
        QVERIFY(m_log.takeBytes().endsWith(" W [" +
                                           QByteArray::number(quintptr(QThread::currentThreadId()), 16) +
                                           "] CE WARNING: caf\xc3\xa9\n"));
    }

    void linesFromSeveralThreads()
    {
        setFileLogThreshold(1);
        std::vector<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value, since the loop goes on changing it while the
            // threads run.
            threads.push_back(QThread::create([t] {
                for (int i = 0; i < 100; ++i)
                    engineLine(2, "thread %d line %d", t, i);
            }));
            threads.back()->start();
        }
        for (QThread* thread : threads) {
            QVERIFY(thread->wait());
            delete thread;
        }
        // The log is read only after every thread has ended. Lines of different threads may mix in
        // any order, so the test checks the total, 4 * 100, and looks for one complete line.
        const QStringList lines = m_log.take();
        QCOMPARE(lines.size(), 400);
        QVERIFY(lines.contains(QStringLiteral("I CE INFO: thread 3 line 99")));
    }
};

LUM_TEST_GUILESS_MAIN(tst_EngineLogBridge)
#include "tst_EngineLogBridge.moc"
