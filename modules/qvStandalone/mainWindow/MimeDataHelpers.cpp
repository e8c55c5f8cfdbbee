/*
 * Moves files between this program and others in both directions. Incoming URLs or paths become
 * QFileInfo and QDir lists, filtered by suffix and, for drops and folder scans, by what is really
 * on disk. Outgoing files come from the controller's filesForTransfer(), are flattened to URLs by
 * urlsFromFiles() and packed by mimeDataForUrls(), so a drag and a clipboard copy offer the same
 * formats. The counts filled in by the controller travel along to the statistics handler, if there
 * is one.
 */
#include "modules/qvStandalone/mainWindow/MimeDataHelpers.h"

#include "modules/qvStandalone/Application.h"
#include "modules/qvStandalone/fileModelView/controllers/IFileDataModelControllerInterface.h"
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"
#include "modules/qvStandalone/utils/qvUtils.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/FileUtils.h>

#include <QClipboard>
#include <QDirIterator>
#include <QDrag>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

namespace {
const char kSource[] = "MimeDataHelpers.cpp";
constexpr int kNoUrlsAssertLine = 63;
constexpr int kNoApplicationAssertLine = 78;
constexpr int kClipboardApplicationAssertLine = 112;
constexpr int kCountAssertLine = 128;

// A regular file, or a link that resolves to one: FIFOs, sockets and
// devices never count, and a dangling or cyclic link resolves to nothing.
bool isRegularFile(const QFileInfo& info)
{
    if (!info.isSymLink())
        return info.isFile();
    const QString target = info.canonicalFilePath();
    return !target.isEmpty() && QFileInfo(target).isFile();
}
} // namespace

// After a link is resolved, the target's own name goes through the suffix test, so the name of the
// link does not matter. Nothing here looks for duplicates: the same path added twice is stored
// twice. A refused path leaves both lists unchanged.
bool DroppedFiles::add(const QFileInfo& dropped)
{
    if (dropped.filePath().isEmpty())
        return false;
    // A link stands for its final target, resolved once; a dangling or
    // cyclic link resolves to nothing and is refused.
    QFileInfo info = dropped;
    if (dropped.isSymLink()) {
        const QString target = dropped.canonicalFilePath();
        if (target.isEmpty())
            return false;
        info = QFileInfo(target);
        if (info.isSymLink() || !info.exists())
            return false;
    }
    if (!info.isDir()) {
        if (info.isFile() && isSupportedSuffix(info)) {
            files.append(info);
            return true;
        }
        return false;
    }
    // The canonical path is empty when the folder no longer exists. It also gives one spelling to
    // a folder reached through different linked parents.
    const QString path = QDir::toNativeSeparators(QDir(info.absoluteFilePath()).canonicalPath());
    if (path.isEmpty())
        return false;
    QDirIterator entries(path, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        // Read afresh: the listing's own idea of an entry's type holds also
        // in a folder that can be listed but not entered, whose files then
        // cannot be read.
        const QFileInfo entry(entries.filePath());
        // One readable match is enough to keep the folder, so the scan stops there; a folder
        // without a match is read to its end. Subfolders are not searched.
        if (isSupportedSuffix(entry) && isRegularFile(entry)) {
            folders.append(QDir(path));
            return true;
        }
    }
    return false;
}

// A URL that is not a local file gives an empty path, which add() refuses, so web links in a mixed
// drop are skipped.
DroppedFiles droppedFilesFromUrls(const QList<QUrl>& urls)
{
    DroppedFiles dropped;
    for (const QUrl& url : urls)
        dropped.add(QFileInfo(url.toLocalFile()));
    return dropped;
}

// Applies the same add() rule as a real drop, so both agree on what is acceptable, but stops at
// the first hit and discards the collected result.
bool mimeDataHasSupportedFiles(const QMimeData* mimeData)
{
    if (!mimeData || !mimeData->hasUrls())
        return false;
    DroppedFiles scratch;
    for (const QUrl& url : mimeData->urls()) {
        if (scratch.add(QFileInfo(url.toLocalFile())))
            return true;
    }
    return false;
}

// Goes by name alone: whether the path exists or is a regular file is not checked here.
QList<QFileInfo> supportedFileInfos(const QStringList& paths)
{
    QList<QFileInfo> files;
    for (const QString& path : paths) {
        if (!path.isEmpty() && isSupportedSuffix(QFileInfo(path)))
            files.append(QFileInfo(path));
    }
    return files;
}

QList<QFileInfo> supportedFilesInFolder(const QDir& folder)
{
    // The name first, then one look at the file, which the QFileInfo handed
    // on keeps: with thousands of photos, every further look at each file
    // held the window.
    QList<QFileInfo> files;
    const QString folderPath = folder.absolutePath();
    // QDir::System also lists FIFOs, sockets and dangling links, which isRegularFile() then drops.
    // The result is unsorted, so callers must not rely on its order.
    const QStringList names =
        folder.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        const QFileInfo file(ORVO_Lumetrav1::filePathInFolder(folderPath, name));
        // Here the suffix test sees the name of a link, not that of its target as in
        // DroppedFiles::add(), and the link's own path is what gets stored.
        if (isSupportedSuffix(file) && isRegularFile(file))
            files.append(file);
    }
    return files;
}

CMimeDataSender::CMimeDataSender()
    : QObject(nullptr), m_badgeFont(QStringLiteral("RobotoMedium"), 10),
      m_badgeBrush(QColor(QStringLiteral("#31ddd3"))), m_textPen(Qt::white),
      m_cutOutPen(QBrush(Qt::transparent), 5.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
{
}

CMimeDataSender::~CMimeDataSender() = default;

// Flattens the rows in order and leaves out files that have vanished from disk, so the result can
// be empty even when the input is not.
QList<QUrl> CMimeDataSender::urlsFromFiles(const QList<QFileInfoList>& files)
{
    QList<QUrl> urls;
    for (const QFileInfoList& row : files) {
        for (const QFileInfo& file : row) {
            if (QFileInfo::exists(file.absoluteFilePath()))
                urls.append(QUrl::fromLocalFile(file.absoluteFilePath()));
        }
    }
    return urls;
}

// For two files the GNOME entry reads "copy", then each encoded URL on a line of its own, with no
// newline at the end. The caller owns the returned object until it hands it to a QDrag or the
// clipboard, which take it over.
QMimeData* CMimeDataSender::mimeDataForUrls(const QList<QUrl>& urls)
{
    auto* data = new QMimeData;
    data->setUrls(urls);
    QByteArray gnome("copy");
    for (const QUrl& url : urls)
        gnome += '\n' + url.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    return data;
}

void CMimeDataSender::dragFrom(const IFileDataModelControllerInterface* controller, bool)
{
    if (!controller)
        return;
    QPixmap thumbnail;
    SelectionTransferCounts counts;
    const QList<QList<QFileInfo>> files =
        controller->filesForTransfer(&thumbnail, &counts, QModelIndexList());
    if (files.isEmpty())
        return;
    const QList<QUrl> urls = urlsFromFiles(files);
    ORVO_ASSERT_X_RETURN(!urls.isEmpty(), kSource, kNoUrlsAssertLine, "no URL left", Q_FUNC_INFO);
    // Under X11 the drop target asks for the data after exec() has returned,
    // and Qt answers from the drag object, deleting it once the exchange is
    // over; a child of this short-lived sender would be gone by then and the
    // target would get empty data. The application object outlives it.
    auto* drag = new QDrag(QCoreApplication::instance());
    // The badge counts rows, not URLs: three rows of two files each show 3.
    drag->setPixmap(dragPixmap(files.size(), thumbnail));
    drag->setMimeData(mimeDataForUrls(urls));
    auto* application = qobject_cast<CApplication*>(QCoreApplication::instance());
    ORVO_ASSERT_X_RETURN(application, kSource, kNoApplicationAssertLine, "CApplication is not created",
                         Q_FUNC_INFO);
    // Only copying is offered, so a drop target is not invited to move the originals away. The
    // call blocks until the drag ends, and its result goes into the statistics.
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    if (OrvoTandemMixpanelStatisticHandler* statistics = application->statisticsHandler())
        statistics->sendDragAndDropStatistics(counts, action);
}

void CMimeDataSender::copyToClipboard(const IFileDataModelControllerInterface* controller, bool previewShown,
                                      const QString& method)
{
    if (!controller)
        return;
    SelectionTransferCounts counts;
    // Set before filesForTransfer() receives the counts, so the controller already sees it.
    counts.previewShown = previewShown;
    const QList<QUrl> urls = urlsFromFiles(controller->filesForTransfer(nullptr, &counts, QModelIndexList()));
    if (urls.isEmpty())
        return;
    // The clipboard is filled before the application object is looked up, so the copy itself does
    // not depend on the statistics.
    QGuiApplication::clipboard()->setMimeData(mimeDataForUrls(urls), QClipboard::Clipboard);
    auto* application = qobject_cast<CApplication*>(QCoreApplication::instance());
    ORVO_ASSERT_X_RETURN(application, kSource, kClipboardApplicationAssertLine, "CApplication is not created",
                         Q_FUNC_INFO);
    if (OrvoTandemMixpanelStatisticHandler* statistics = application->statisticsHandler())
        statistics->sendCopyStatistics(counts, method);
}

// A 600x400 thumbnail is fitted into 69x47 and becomes 69x46. A 17x17 badge centred on its last
// pixel (68, 45) reaches x 76 and y 53, so the canvas grows to 77x54. A square image takes the
// landscape box and becomes 47x47. A null thumbnail is replaced by the generic icon.
QPixmap CMimeDataSender::dragPixmap(int count, const QPixmap& thumbnail) const
{
    ORVO_ASSERT(count >= 1, kSource, kCountAssertLine, "count below 1");
    QPixmap image =
        thumbnail.isNull() ? QPixmap(QStringLiteral("://icons/thumbnail/generic.svg")) : thumbnail;
    const QSize target = image.width() < image.height() ? QSize(47, 69) : QSize(69, 47);
    image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QRect imageRect(0, 0, image.width(), image.height());

    const QString text = QString::number(count);
    const int textWidth = QFontMetrics(m_badgeFont).horizontalAdvance(text);
    // Five pixels are left on each side of the digits, but the badge never gets narrower than it
    // is high: digits 14 wide give 24, digits 6 wide give 17.
    QRect badge(0, 0, qMax(17, textWidth + 10), 17);
    badge.moveCenter(QPoint(image.width() - 1, image.height() - 1));

    const QRect canvas = imageRect.united(badge);
    QPixmap result(canvas.width(), canvas.height());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.setOpacity(0.53);
    painter.drawPixmap(0, 0, image);
    painter.setOpacity(1.0);
    painter.setPen(m_cutOutPen);
    painter.setBrush(m_badgeBrush);
    // Clear mode erases the image under both the badge and its 5-pixel outline, which leaves a
    // transparent ring around the badge. The second drawing fills only the inside, because the pen
    // itself is transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.drawRoundedRect(badge, 8, 8, Qt::AbsoluteSize);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawRoundedRect(badge, 8, 8, Qt::AbsoluteSize);
    painter.setPen(m_textPen);
    painter.setFont(m_badgeFont);
    painter.drawText(badge.translated(0, -1), Qt::AlignCenter, text);
    return result;
}
