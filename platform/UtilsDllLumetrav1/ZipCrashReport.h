#pragma once

#include <QObject>
#include <QStringList>

namespace ORVO_Lumetrav1 {

/// Finds the crash reports the crash handler left in the crash folder.
class CBaseCrashParser
{
public:
    virtual ~CBaseCrashParser() = default;
    /// The crash reports in `folder`, oldest first.
    virtual QStringList crashDumps(const QString& folder) const;
};

/// Packs the local crash reports into one zip archive in the crash folder.
/// Nothing is sent anywhere: the archive is what a user can attach to a
/// support request.
class CZipCrashReport : public QObject
{
    Q_OBJECT

public:
    /// `applicationName` names the archive; `userText` and `details` go into
    /// its "report.txt" when not empty; with `removePacked` the reports that
    /// were packed are deleted afterwards, so none is packed twice.
    CZipCrashReport(const QString& applicationName, const QString& userText, const QString& details,
                    bool removePacked, const CBaseCrashParser* parser, QObject* parent = nullptr);

    /// Whether the crash folder holds a crash report.
    static bool isCrashDumpCreated(const CBaseCrashParser* parser);
    /// The folder searched and written (the storage locations' crash folder
    /// unless set).
    void setCrashFolder(const QString& folder) { m_folder = folder; }
    QString crashFolder() const { return m_folder; }

    /// Writes the archive; false (and a log line) when there was nothing to
    /// pack or it could not be written.
    bool sendZipToServer();
    /// The archive written by the last successful sendZipToServer().
    QString zipPath() const { return m_zipPath; }

private:
    QString m_name;
    QString m_userText;
    QString m_details;
    bool m_removePacked;
    const CBaseCrashParser* m_parser;
    QString m_folder;
    QString m_zipPath;
};

/// Writes `files` (archive name -> content) as a zip archive at `path`,
/// through a temporary file in the same folder; never over an existing file.
bool writeZipArchive(const QString& path, const QList<QPair<QString, QByteArray>>& files);

} // namespace ORVO_Lumetrav1
