#include "UtilsDllLumetrav1/OutputPath.h"

#include "UtilsDllLumetrav1/Settings.h"

#include <QDir>
#include <QRegularExpression>

namespace OutputPath {
namespace {

// The processing dialog offers this folder as "‘Orvo’ folder in the original
// image(s) folder", so that is the name people look for.
const QString kProcessedFolderName = QStringLiteral("Orvo");
const QString kCustomFolderKey = QStringLiteral("OutputPath/customDestinationFolder");
const QString kUseCustomFolderKey = QStringLiteral("OutputPath/useCustomDestinationFolder");
constexpr int kMaxSuffix = 100000;

QString candidate(const QString& folder, const QString& base, const QString& ext, int number)
{
    const QString name = number == 0 ? base : base + QLatin1Char('_') + QString::number(number);
    return QDir(folder).filePath(name + QLatin1Char('.') + ext);
}

// Highest-numbered existing output of `base` in `folder`.
QString lastIn(const QString& folder, const QString& base, const QString& ext)
{
    if (folder.isEmpty())
        return QString();
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(base) + QStringLiteral("(?:_(\\d{1,6}))?\\.")
                                         + QRegularExpression::escape(ext) + QLatin1Char('$'),
                                     QRegularExpression::CaseInsensitiveOption);
    int best = -1;
    QString bestPath;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = pattern.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        const int number = match.capturedRef(1).isEmpty() ? 0 : match.capturedRef(1).toInt();
        if (number > best) {
            best = number;
            bestPath = entry.absoluteFilePath();
        }
    }
    return bestPath;
}

} // namespace

QString defaultProcessedDirFromInput(const QFileInfo& input)
{
    return QDir(input.absolutePath()).filePath(kProcessedFolderName);
}

QString uniqueOutputPath(const QString& folder, const QFileInfo& input, const QString& ext)
{
    const QString base = input.completeBaseName();
    for (int number = 0; number < kMaxSuffix; ++number) {
        const QString path = candidate(folder, base, ext, number);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
    return QString();
}

QString lastProcessedOutputPathFromInput(const QString& input, const QString& ext)
{
    const QFileInfo info(input);
    QString found = lastIn(defaultProcessedDirFromInput(info), info.completeBaseName(), ext);
    if (found.isEmpty() && useCustomDestinationFolder())
        found = lastIn(customDestinationFolder(), info.completeBaseName(), ext);
    return found;
}

QString customDestinationFolder()
{
    return ORVO_Lumetrav1::CSettings().value(kCustomFolderKey).toString();
}

void setCustomDestinationFolder(const QString& folder)
{
    ORVO_Lumetrav1::CSettings().setValue(kCustomFolderKey, folder);
}

bool useCustomDestinationFolder()
{
    return ORVO_Lumetrav1::CSettings().value(kUseCustomFolderKey, false).toBool();
}

void setUseCustomDestinationFolder(bool use)
{
    ORVO_Lumetrav1::CSettings().setValue(kUseCustomFolderKey, use);
}

} // namespace OutputPath

namespace ORVO_Lumetrav1 {
bool setHiddenAttribute(const QFileInfo&)
{
    return false;
}
} // namespace ORVO_Lumetrav1
