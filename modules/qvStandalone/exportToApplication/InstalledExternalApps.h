#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// One installed application that can open what the program writes.
struct InstalledAppInfo
{
    /// What launching it takes: the path of its desktop entry.
    QString executablePath;
    /// The name the desktop shows for it.
    QString displayName;
    /// Its icon: a theme icon name or an absolute file.
    QString iconName;
};

/// Whether a desktop entry declaring `mimeType` opens DNG, JPEG or camera
/// raw files (any type the MIME database derives from the camera-raw type).
bool isHostApplicationMimeType(const QString& mimeType);

/// The installed applications (XDG desktop entries) that declare a DNG, JPEG
/// or camera-raw type, whose program is installed and whose Exec line is
/// well formed, by name (ignoring case). This program's own entry is not listed. Read anew on
/// every call.
QList<InstalledAppInfo> findInstalledExternalApps();
