/*
 * Points the process environment at a throwaway home folder, so that later lookups by Qt or the
 * code under test land there.
 */
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace LumTest {

void isolateProfile()
{
    // Lives until the process ends; removed then with everything inside.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lumetra-test-XXXXXX"));
    const QByteArray homePath = QFile::encodeName(home.path());
    const QByteArray runtime = homePath + "/runtime";
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    QFile::setPermissions(QString::fromLocal8Bit(runtime),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", homePath);
    qputenv("XDG_RUNTIME_DIR", runtime);
    // Inherited values would win over HOME and lead back to the real profile; unset, these folders
    // follow the new home.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qunsetenv(var);
    QStandardPaths::setTestModeEnabled(true);
}

} // namespace LumTest
