/*
 * Finds the test data and the built programs through environment variables, and writes files for
 * tests. Failure is passed on as an empty text: without the data folder, paths below it are empty
 * too.
 */
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace LumTest {

QString testDataDir()
{
    const QString dir = qEnvironmentVariable("LUM_TESTDATA");
    return !dir.isEmpty() && QFileInfo(dir).isDir() ? QDir(dir).absolutePath() : QString();
}

QString testDataFile(const QString& relativePath)
{
    const QString dir = testDataDir();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(relativePath);
}

QString binaryDir()
{
    const QString dir = qEnvironmentVariable("LUM_BIN_DIR");
    // The fallback needs a QCoreApplication to exist.
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A write that stores fewer bytes than asked also counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QString writeRawWithDirectoryPastTheEnd(const QString& path)
{
    // Without the data folder this path is empty, the open fails and nothing is written.
    QFile source(testDataFile(QStringLiteral("raw/metadata-only/PhaseOne.iiq")));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = source.readAll();
    return writeFile(path, bytes.left(bytes.size() / 2));
}

} // namespace LumTest
