/*
 * Saves and restores windows through QueueBrowserWindowState, checking both the window that comes
 * back and the keys left in the settings. In the round-trip tests one window saves and a second,
 * given the same object name, restores, because the object name is the settings group the two
 * share. restore() also shows the window, and its result tells whether stored data was used. All
 * tests work on the same settings store, so it is emptied between them.
 */
#include "modules/qvStandalone/mainWindow/QueueBrowserWindowState.h"

#include "support/TestMain.h"

#include <UtilsDllLumetrav1/Settings.h>

#include <QMainWindow>
#include <QScreen>

class tst_QueueBrowserWindowState : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void firstRunShowsNothing();
    void normalRoundTrip();
    void maximisedKeepsOnlyTheFlag();
    void fullScreenKeepsOnlyTheFlag();
    void damagedGeometryIsRefused();
    void largerThanTheScreenIsFitted();
    void windowsKeepSeparateGroups();
};

// An absent key gives an invalid QVariant, so callers test isValid() to see that a key was
// removed. With the group "First" and the key "app_mwIsMaximized" the value read is
// "First/app_mwIsMaximized".
static QVariant stored(const QString& group, const char* key)
{
    ORVO_Lumetrav1::CSettings settings;
    return settings.value(group + QLatin1Char('/') + QLatin1String(key));
}

// Qt Test runs this after each test function, even a failed one. Without it firstRunShowsNothing()
// could find the geometry of another test, and restore() would succeed.
void tst_QueueBrowserWindowState::cleanup()
{
    ORVO_Lumetrav1::CSettings settings;
    for (const QString& key : settings.allKeys())
        settings.remove(key);
}

void tst_QueueBrowserWindowState::firstRunShowsNothing()
{
    QMainWindow window;
    window.setObjectName(QStringLiteral("CQueueBrowserWindow"));
    // With nothing stored, restore() returns false and leaves the window hidden, so showing it is
    // left to the caller.
    QVERIFY(!QueueBrowserWindowState(&window).restore());
    QVERIFY(!window.isVisible());
}

void tst_QueueBrowserWindowState::normalRoundTrip()
{
    const QRect placed(QPoint(120, 80), QSize(640, 480));
    {
        QMainWindow window;
        window.setObjectName(QStringLiteral("CQueueBrowserWindow"));
        window.setGeometry(placed);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Saved while the window is still on screen: the geometry and the state are read from the
        // live window, and the scope then destroys it before the second one restores.
        QueueBrowserWindowState(&window).save();
    }
    QCOMPARE(stored(QStringLiteral("CQueueBrowserWindow"), "app_mwIsMaximized").toBool(), false);
    QVERIFY(!stored(QStringLiteral("CQueueBrowserWindow"), "app_mwGeometry").toByteArray().isEmpty());
    QVERIFY(stored(QStringLiteral("CQueueBrowserWindow"), "app_mwState").isValid());

    QMainWindow again;
    again.setObjectName(QStringLiteral("CQueueBrowserWindow"));
    QVERIFY(QueueBrowserWindowState(&again).restore());
    QVERIFY(again.isVisible());
    QVERIFY(!again.isMaximized());
    // Only the size is compared here; the position is checked in largerThanTheScreenIsFitted().
    QCOMPARE(again.size(), placed.size());
}

void tst_QueueBrowserWindowState::maximisedKeepsOnlyTheFlag()
{
    {
        QMainWindow window;
        window.setObjectName(QStringLiteral("CQueueBrowserWindow"));
        window.resize(500, 400);
        window.show();
        QueueBrowserWindowState(&window).save(); // an earlier normal state
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        QVERIFY(QueueBrowserWindowState(&window).isMaximizedOrFullScreen());
        // This save has to remove the geometry and state keys that the first one wrote. Without
        // the first save, the checks below would pass even if the old keys were left in place.
        QueueBrowserWindowState(&window).save();
    }
    QCOMPARE(stored(QStringLiteral("CQueueBrowserWindow"), "app_mwIsMaximized").toBool(), true);
    QVERIFY(!stored(QStringLiteral("CQueueBrowserWindow"), "app_mwGeometry").isValid());
    QVERIFY(!stored(QStringLiteral("CQueueBrowserWindow"), "app_mwState").isValid());

    QMainWindow again;
    again.setObjectName(QStringLiteral("CQueueBrowserWindow"));
    QVERIFY(QueueBrowserWindowState(&again).restore());
    QVERIFY(again.isMaximized());
}

void tst_QueueBrowserWindowState::fullScreenKeepsOnlyTheFlag()
{
    // A window closed in full screen comes back maximised, not as a
    // screen-sized normal window.
    {
        QMainWindow window;
        window.setObjectName(QStringLiteral("CQueueBrowserWindow"));
        window.resize(500, 400);
        window.show();
        QueueBrowserWindowState(&window).save();
        window.showFullScreen();
        QTRY_VERIFY(window.isFullScreen());
        // Qt keeps full screen and maximised as separate window states, so
        // isMaximizedOrFullScreen() has to look at both.
        QVERIFY(!window.isMaximized());
        QVERIFY(QueueBrowserWindowState(&window).isMaximizedOrFullScreen());
        QueueBrowserWindowState(&window).save();
    }
    // Full screen is stored under the same flag as maximised, so restore() cannot tell the two
    // apart and maximises for both.
    QCOMPARE(stored(QStringLiteral("CQueueBrowserWindow"), "app_mwIsMaximized").toBool(), true);
    QVERIFY(!stored(QStringLiteral("CQueueBrowserWindow"), "app_mwGeometry").isValid());

    QMainWindow again;
    again.setObjectName(QStringLiteral("CQueueBrowserWindow"));
    QVERIFY(QueueBrowserWindowState(&again).restore());
    QVERIFY(again.isMaximized());
}

void tst_QueueBrowserWindowState::damagedGeometryIsRefused()
{
    {
        ORVO_Lumetrav1::CSettings settings;
        // The key exists here, unlike on a first run, but its bytes are no saved geometry.
        // restore() must report false and show nothing, just as if the key were missing.
        settings.setValue(QStringLiteral("CQueueBrowserWindow/app_mwGeometry"), QByteArray("garbage"));
    }
    QMainWindow window;
    window.setObjectName(QStringLiteral("CQueueBrowserWindow"));
    QVERIFY(!QueueBrowserWindowState(&window).restore());
    QVERIFY(!window.isVisible());
}

// Were the group shared, the second save would overwrite the first window's flag, and "First"
// would read true.
void tst_QueueBrowserWindowState::windowsKeepSeparateGroups()
{
    QMainWindow first;
    first.setObjectName(QStringLiteral("First"));
    first.resize(300, 200);
    first.show();
    QueueBrowserWindowState(&first).save();
    QMainWindow second;
    second.setObjectName(QStringLiteral("Second"));
    second.showMaximized();
    QTRY_VERIFY(second.isMaximized());
    QueueBrowserWindowState(&second).save();
    QCOMPARE(stored(QStringLiteral("First"), "app_mwIsMaximized").toBool(), false);
    QCOMPARE(stored(QStringLiteral("Second"), "app_mwIsMaximized").toBool(), true);
}

LUM_TEST_MAIN(tst_QueueBrowserWindowState)
#include "tst_QueueBrowserWindowState.moc"

// A geometry saved on a larger monitor comes back inside this screen, its
// caption and bottom bar on it.
void tst_QueueBrowserWindowState::largerThanTheScreenIsFitted()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        QMainWindow window;
        window.setObjectName(QStringLiteral("CQueueBrowserWindow"));
        // On an available area of 1920 x 1040 at (0, 0) this is a 2120 x 1190 window at (30, 10),
        // too large both ways. It must come back with a frame of exactly 1920 x 1040.
        window.setGeometry(QRect(available.topLeft() + QPoint(30, 10), available.size() + QSize(200, 150)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QueueBrowserWindowState(&window).save();
    }
    QMainWindow again;
    again.setObjectName(QStringLiteral("CQueueBrowserWindow"));
    QVERIFY(QueueBrowserWindowState(&again).restore());
    QTRY_VERIFY(available.contains(again.frameGeometry()));
    QCOMPARE(again.frameGeometry().size(), available.size());

    // One that the screens hold keeps its size and place.
    const QRect inside(available.topLeft() + QPoint(40, 30), available.size() - QSize(200, 150));
    again.setGeometry(inside);
    QTRY_COMPARE(again.geometry(), inside);
    // Replaces the oversized geometry in the same group. With the 1920 x 1040 area the window is
    // now 1720 x 890 at (40, 30), ending at 1760 and 920, so nothing needs fitting.
    QueueBrowserWindowState(&again).save();
    QMainWindow third;
    third.setObjectName(QStringLiteral("CQueueBrowserWindow"));
    QVERIFY(QueueBrowserWindowState(&third).restore());
    QTRY_VERIFY(QTest::qWaitForWindowExposed(&third));
    QCOMPARE(third.geometry(), inside);
}
