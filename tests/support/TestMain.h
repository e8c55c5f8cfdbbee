#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QtTest>

namespace LumTest {
/// Gives the test process a fresh HOME and runtime folder and turns on
/// QStandardPaths' test mode, so nothing touches a real profile. Call before
/// the application object exists.
void isolateProfile();
} // namespace LumTest

/// Like QTEST_MAIN (a QApplication, offscreen), with an isolated profile.
#define LUM_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        LumTest::isolateProfile();                                                                 \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

/// Like QTEST_GUILESS_MAIN, with an isolated profile.
#define LUM_TEST_GUILESS_MAIN(TestObject)                                                          \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        LumTest::isolateProfile();                                                                 \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
