/*
 * Feeds scripts of progress values and cancels to the progress object and reads back its value and
 * visibility, then checks the signals it sends over D-Bus. initTestCase() starts a private bus and
 * points the session-bus address at it before the first progress object exists. Without
 * dbus-daemon the signal test is skipped and the others still run; m_address carries that outcome
 * between them.
 */
#include "modules/qvStandalone/taskBarManager/win-specific/TaskBarProgressWin.h"

#include "tests/support/TestMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace {
/// One step of a progress script: a value, or a cancel when `cancel` is set.
struct Step
{
    // Not read for a cancel step, which is why those rows can put 0 here.
    double fraction;
    bool cancel;
};
} // namespace
// Lets QTest columns store the list in a QVariant. It has to stand at global scope, before the
// first use in a column.
Q_DECLARE_METATYPE(QList<Step>)

/// Receives the launcher-entry signals on its own connection to the bus.
class UpdateListener : public QObject
{
    Q_OBJECT
public:
    QList<QPair<QString, QVariantMap>> updates;
public slots:
    // The parameter types decide which D-Bus signals fit: a string and a map of strings to
    // variants.
    void onUpdate(const QString& uri, const QVariantMap& properties) { updates.append({uri, properties}); }
};

class tst_TaskBarProgressWin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void values_data();
    void values();
    void noWindowIgnoresValues();
    void signalOnSessionBus();

private:
    QProcess m_bus;
    // Stays empty when no daemon was found.
    QString m_address;
};

void tst_TaskBarProgressWin::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    // --nofork keeps the daemon a direct child of m_bus, so cleanupTestCase() can end it.
    m_bus.start(daemon,
                {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    QVERIFY(m_bus.waitForStarted(10000));
    // A daemon that dies without printing ends the wait early, and the empty address is then
    // reported below.
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine() || m_bus.state() != QProcess::Running, 10000);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // The class under test uses the session bus; make it this private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

void tst_TaskBarProgressWin::cleanupTestCase()
{
    if (m_bus.state() == QProcess::Running) {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }
}

void tst_TaskBarProgressWin::values_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("visible");

    QTest::newRow("new: nothing shown") << QList<Step>{} << 0 << false;
    QTest::newRow("zero is not ahead") << QList<Step>{{0.0, false}} << 0 << false;
    QTest::newRow("negative clamps to zero") << QList<Step>{{-0.5, false}} << 0 << false;
    QTest::newRow("half") << QList<Step>{{0.5, false}} << 50 << true;
    QTest::newRow("never back") << QList<Step>{{0.5, false}, {0.4, false}} << 50 << true;
    QTest::newRow("above one is full and hidden") << QList<Step>{{0.3, false}, {1.2, false}} << 100 << false;
    // The bar counts from 0 to 100: 0.004 gives 0.4, which rounds to 0 and stays hidden, while
    // 0.005 gives 0.5, which rounds up to 1 and shows the bar.
    QTest::newRow("0.004 rounds to 0") << QList<Step>{{0.004, false}} << 0 << false;
    QTest::newRow("0.005 rounds to 1") << QList<Step>{{0.005, false}} << 1 << true;
    QTest::newRow("cancel fills and hides") << QList<Step>{{0.3, false}, {0, true}} << 100 << false;
    QTest::newRow("second cancel does nothing")
        << QList<Step>{{0.3, false}, {0, true}, {0, true}} << 100 << false;
    QTest::newRow("values after the end ignored") << QList<Step>{{1.0, false}, {0.7, false}} << 100 << false;
}

void tst_TaskBarProgressWin::values()
{
    QFETCH(QList<Step>, steps);
    QWidget window;
    // winId() creates the native window without showing it; noWindowIgnoresValues() leaves this
    // call out on purpose.
    window.winId();
    CWinTaskBarLinearProgress progress(&window);
    for (const Step& step : steps) {
        if (step.cancel)
            progress.notifyAboutOptimizationCanceled();
        else
            progress.setOptimizationProgress(step.fraction);
    }
    QTEST(progress.progressValue(), "value");
    QTEST(progress.isProgressVisible(), "visible");
}

void tst_TaskBarProgressWin::noWindowIgnoresValues()
{
    QWidget notShown; // no native window yet
    CWinTaskBarLinearProgress progress(&notShown);
    progress.setOptimizationProgress(0.5);
    // -1 stands apart from the 0 of a new object that has a window.
    QCOMPARE(progress.progressValue(), -1);
    QVERIFY(!progress.isProgressVisible());

    CWinTaskBarLinearProgress none(nullptr);
    none.notifyAboutOptimizationCanceled();
    QCOMPARE(none.progressValue(), -1);
}

void tst_TaskBarProgressWin::signalOnSessionBus()
{
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed: the launcher-entry signal cannot be checked");
    // A named connection of its own, so the listener does not share the session-bus connection of
    // the sender.
    QDBusConnection listen = QDBusConnection::connectToBus(m_address, QStringLiteral("listener"));
    QVERIFY(listen.isConnected());
    UpdateListener listener;
    // An empty service name accepts the signal from whichever connection sends it.
    QVERIFY(listen.connect(QString(), QString::fromLatin1(CLauncherEntryProgress::objectPath()),
                           QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                           &listener, SLOT(onUpdate(QString, QVariantMap))));
    {
        // Locals are destroyed in reverse order, so the progress object goes while its window
        // still exists.
        QWidget window;
        window.winId();
        CWinTaskBarLinearProgress progress(&window);
        progress.setOptimizationProgress(0.25);
        progress.setOptimizationProgress(0.1); // behind: no signal
        progress.setOptimizationProgress(0.5);
    } // destruction hides the progress

    // Three signals are expected: 0.25, 0.5 and the final hide. They arrive through the event
    // loop, which runs during the polling.
    QTRY_COMPARE_WITH_TIMEOUT(listener.updates.size(), 3, 10000);
    for (const auto& update : qAsConst(listener.updates))
        QCOMPARE(update.first, QStringLiteral("application://lumetrav1.desktop"));
    QCOMPARE(listener.updates[0].second.value(QStringLiteral("progress")).toDouble(), 0.25);
    QCOMPARE(listener.updates[0].second.value(QStringLiteral("progress-visible")).toBool(), true);
    QCOMPARE(listener.updates[1].second.value(QStringLiteral("progress")).toDouble(), 0.5);
    QCOMPARE(listener.updates[2].second.value(QStringLiteral("progress-visible")).toBool(), false);
    QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
}

LUM_TEST_MAIN(tst_TaskBarProgressWin)
#include "tst_TaskBarProgressWin.moc"
