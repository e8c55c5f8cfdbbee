/*
 * Builds output names from an input's base name and finds the existing files that carry such
 * names. uniqueOutputPath() tries the names in number order until one is free, while
 * processedOutputPathsFromInput() matches folder listings against a pattern for the same names and
 * sorts the hits by time. The pattern in allIn() therefore has to change together with
 * candidate(). The custom folder and its switch are held in the settings and asked for on each
 * call.
 */
#include "UtilsDllLumetrav1/OutputPath.h"

#include "UtilsDllLumetrav1/FileUtils.h"
#include "UtilsDllLumetrav1/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace OutputPath {
namespace {

// The processing dialog offers this folder as "‘Orvo’ folder in the original
// image(s) folder", so that is the name people look for.
const QString kProcessedFolderName = QStringLiteral("Orvo");
// The folder and its switch are separate keys, so turning the custom folder off leaves the chosen
// path stored.
const QString kCustomFolderKey = QStringLiteral("OutputPath/customDestinationFolder");
const QString kUseCustomFolderKey = QStringLiteral("OutputPath/useCustomDestinationFolder");
constexpr int kMaxSuffix = 100000;

// Number 0 stands for the plain name: "img" and "jpg" give "img.jpg" for 0 and "img_1.jpg" for 1.
QString candidate(const QString& folder, const QString& base, const QString& ext, int number)
{
    const QString name = number == 0 ? base : base + QLatin1Char('_') + QString::number(number);
    return ORVO_Lumetrav1::filePathInFolder(folder, name + QLatin1Char('.') + ext);
}

struct Found
{
    int number = 0;
    QDateTime modified;
    QString path;
};

// Existing files named as outputs of `base` in `folder`, in the directory's order.
QVector<Found> allIn(const QString& folder, const QString& base, const QString& ext)
{
    // QDir takes an empty path as the working directory, which would bring in unrelated files.
    if (folder.isEmpty())
        return {};
    // The base is escaped because a file name may hold pattern characters such as "(" or "+". With
    // base "img" and extension "jpg", "img.jpg" yields 0, "IMG_12.JPG" yields 12 and "img_x.jpg"
    // is passed over.
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(base) + QStringLiteral("(?:_(\\d{1,6}))?\\.")
                                         + QRegularExpression::escape(ext) + QLatin1Char('$'),
                                     QRegularExpression::CaseInsensitiveOption);
    QVector<Found> found;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = pattern.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        const int number = match.capturedRef(1).isEmpty() ? 0 : match.capturedRef(1).toInt();
        found.append({number, entry.lastModified(), entry.absoluteFilePath()});
    }
    return found;
}

} // namespace

QString defaultProcessedDirFromInput(const QFileInfo& input)
{
    return QDir(input.absolutePath()).filePath(kProcessedFolderName);
}

QString uniqueOutputPath(const QString& folder, const QFileInfo& input, const QString& ext)
{
    // Only the last suffix is cut: "a.b.raw" has the base "a.b".
    const QString base = input.completeBaseName();
    for (int number = 0; number < kMaxSuffix; ++number) {
        // exists() follows links and is false for a dangling one; the separate link test makes
        // such a name count as taken.
        const QString path = candidate(folder, base, ext, number);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
    return QString();
}

QStringList processedOutputPathsFromInput(const QString& input, const QString& ext)
{
    const QFileInfo info(input);
    QVector<Found> found = allIn(defaultProcessedDirFromInput(info), info.completeBaseName(), ext);
    if (useCustomDestinationFolder()) {
        // Were the custom folder the default one as well, listing it again would report its files
        // twice.
        const QString custom = customDestinationFolder();
        if (!custom.isEmpty() && QDir(custom) != QDir(defaultProcessedDirFromInput(info)))
            found += allIn(custom, info.completeBaseName(), ext);
    }
    // Numbers do not tell age: a freed name is taken again, and the two
    // folders number apart. Files of one moment keep the highest number
    // first, the default folder's ahead.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.number > b.number;
    });
    QStringList paths;
    for (const Found& entry : qAsConst(found))
        paths << entry.path;
    return paths;
}

QString lastProcessedOutputPathFromInput(const QString& input, const QString& ext)
{
    const QStringList found = processedOutputPathsFromInput(input, ext);
    return found.isEmpty() ? QString() : found.first();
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
