#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QtTest>

namespace LumTest {
/// Bound of a wait on another thread or process. A wait ends as soon as its
/// condition holds; the bound only matters when it never does, so it is
/// generous: on a loaded machine the others run slowly, never wrongly.
constexpr int kWaitMs = 60000;

/// Gives the test process a fresh HOME and runtime folder and turns on
/// QStandardPaths' test mode, so nothing touches a real profile. Call before
/// the application object exists.
void isolateProfile();
} // namespace LumTest

// The same generous bound for every condition polled without one of its own.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), LumTest::kWaitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                                \
    QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), LumTest::kWaitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, LumTest::kWaitMs)

/// Like QTEST_MAIN (a QApplication, offscreen), with an isolated profile.
#define LUM_TEST_MAIN(TestObject)                                                                            \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        LumTest::isolateProfile();                                                                           \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

/// Like QTEST_GUILESS_MAIN, with an isolated profile.
#define LUM_TEST_GUILESS_MAIN(TestObject)                                                                    \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        LumTest::isolateProfile();                                                                           \
        QCoreApplication app(argc, argv);                                                                    \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
