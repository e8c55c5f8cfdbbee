#include "support/TestData.h"

#include <QDir>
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
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

} // namespace LumTest
