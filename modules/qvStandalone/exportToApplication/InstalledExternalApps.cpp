/*
 * Builds the list of other installed programs that can be offered for opening DNG, JPEG or raw
 * files. Each desktop entry passes a type test first, then a check that it is installed and is not
 * this program, and the survivors are sorted by name. No result is kept between calls; only the
 * MIME database object is shared.
 */
#include "modules/qvStandalone/exportToApplication/InstalledExternalApps.h"

#include <UtilsDllLumetrav1/DesktopEntry.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

namespace {
const QString kCameraRaw = QStringLiteral("image/x-dcraw");
const QString kDng = QStringLiteral("image/x-adobe-dng");
const QString kJpeg = QStringLiteral("image/jpeg");

bool isOwnEntry(const ORVO_Lumetrav1::CDesktopEntry& entry)
{
    const QString program = QFileInfo(entry.program()).fileName();
    // The isEmpty() guard matters because canonicalFilePath() returns an empty string for a file
    // that does not exist, so two unresolved paths would compare equal.
    return program == QLatin1String("Lumetrav1") ||
           (!QCoreApplication::applicationFilePath().isEmpty() &&
            QFileInfo(entry.program()).canonicalFilePath() ==
                QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}
} // namespace

bool isHostApplicationMimeType(const QString& mimeType)
{
    if (mimeType == kCameraRaw || mimeType == kDng || mimeType == kJpeg)
        return true;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    // Comparing type.name() also accepts aliases, which the database resolves to the main name;
    // inherits() admits vendor raw types such as image/x-canon-cr2.
    return type.isValid() && (type.name() == kDng || type.name() == kJpeg || type.inherits(kCameraRaw));
}

QList<InstalledAppInfo> findInstalledExternalApps()
{
    QList<InstalledAppInfo> apps;
    for (const ORVO_Lumetrav1::CDesktopEntry& entry : ORVO_Lumetrav1::CDesktopEntry::installedEntries()) {
        const QStringList types = entry.mimeTypes();
        if (!std::any_of(types.cbegin(), types.cend(), isHostApplicationMimeType))
            continue;
        if (!entry.isInstalled() || isOwnEntry(entry))
            continue;
        apps << InstalledAppInfo{entry.filePath(), entry.name(), entry.icon()};
    }
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledAppInfo& a, const InstalledAppInfo& b) {
        return a.displayName.compare(b.displayName, Qt::CaseInsensitive) < 0;
    });
    return apps;
}
