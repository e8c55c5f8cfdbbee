#pragma once

#include <QBrush>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPen>
#include <QPixmap>
#include <QUrl>

class IFileDataModelControllerInterface;
class QMimeData;

/// Supported files and folders holding supported files, taken from dropped
/// or forwarded paths.
struct DroppedFiles
{
    QList<QFileInfo> files;
    /// Canonical paths with native separators.
    QList<QDir> folders;

    /// Keeps the path, or what a link to it stands for, when it is a supported
    /// regular file or a folder with one directly inside.
    bool add(const QFileInfo& dropped);
};

DroppedFiles droppedFilesFromUrls(const QList<QUrl>& urls);
bool mimeDataHasSupportedFiles(const QMimeData* mimeData);
/// The non-empty paths with a supported suffix, in order.
QList<QFileInfo> supportedFileInfos(const QStringList& paths);
/// The folder's supported regular files (and links to them), one level deep.
QList<QFileInfo> supportedFilesInFolder(const QDir& folder);

/// Hands the selected photos' files to other programs, by drag or through the
/// clipboard, as local file URLs.
class CMimeDataSender : public QObject
{
    Q_OBJECT
public:
    CMimeDataSender();
    ~CMimeDataSender() override;

    /// Starts a drag of the selection's files; returns when it is over.
    void dragFrom(const IFileDataModelControllerInterface* controller, bool);
    void copyToClipboard(const IFileDataModelControllerInterface* controller, bool previewShown,
                         const QString& method);
    /// The drag image: the thumbnail, dimmed, with a count badge.
    QPixmap dragPixmap(int count, const QPixmap& thumbnail) const;

    static QList<QUrl> urlsFromFiles(const QList<QFileInfoList>& files);
    /// The URL list, plus the list GNOME-style file managers paste from.
    static QMimeData* mimeDataForUrls(const QList<QUrl>& urls);

private:
    QFont m_badgeFont;
    QBrush m_badgeBrush;
    QPen m_textPen;
    QPen m_cutOutPen;
};
