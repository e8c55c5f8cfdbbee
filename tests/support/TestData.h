#pragma once

#include <QString>
#include <QtTest>

namespace LumTest {
/// The folder of real camera files, or the empty text when it is absent.
QString testDataDir();
/// Absolute path of a file below the test-data folder.
QString testDataFile(const QString& relativePath);
/// Folder of the built executables (the application and the saver).
QString binaryDir();
/// Writes `bytes` as the whole file at `path`; the path, or the empty text
/// when the file could not be written.
QString writeFile(const QString& path, const QByteArray& bytes);
/// A raw cut short inside its header so that its directory lies past the end:
/// the first half of a Phase One file, at `path`. Unguarded, LibRaw loops for
/// hours over such a directory. The path, or the empty text on failure.
QString writeRawWithDirectoryPastTheEnd(const QString& path);
} // namespace LumTest

/// Skips the current test when the real camera files are not there.
#define LUM_REQUIRE_TESTDATA()                                                                     \
    do {                                                                                           \
        if (LumTest::testDataDir().isEmpty())                                                      \
            QSKIP("Test data folder ../shared/testdata is absent; skipping tests on real files");  \
    } while (false)
