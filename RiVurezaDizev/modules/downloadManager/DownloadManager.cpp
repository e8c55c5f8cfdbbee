/*
 * Fetches files from http, https and local file URLs, each transfer known by a generated id and
 * several able to run at once. downloadFromUrl() checks the request, starts it and connects the
 * reply to a mapper, whose signals bring the id to the slots here. The body stays in the reply
 * until onFinished() has save() check it and write it to the destination. The records in
 * m_downloads link these steps, and a slot that finds no record for its id does no further work on
 * it. Errors, stalls and oversized answers drop the record before they are reported.
 */
#include "RiVurezaDizev/modules/downloadManager/DownloadManager.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <QUuid>

namespace {

const char kSource[] = "DownloadManager.cpp";

// Gives -1 when the volume cannot be determined; callers take a negative value as unknown and skip
// their space check.
qint64 freeBytes(const QString& folder)
{
    QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool allowedScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return url.isLocalFile();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

/// A download address as the log shows it: a mirror's login and a token in
/// the query are left out.
QString loggedAddress(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

} // namespace

CDownloadManager::CDownloadManager(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // Registered by name so that the status can travel through queued signal connections.
    qRegisterMetaType<CDownloadManager::DownloadStatus>("CDownloadManager::DownloadStatus");
}

CDownloadManager::~CDownloadManager()
{
    ORVO_ASSERT(m_downloads.isEmpty(), kSource, __LINE__, "downloads still in flight");
    for (const DownloadRecord& record : qAsConst(m_downloads)) {
        if (record.reply) {
            // abort() emits signals at once, so the reply is disconnected first to keep them from
            // reaching slots of an object being destroyed.
            record.reply->disconnect();
            record.reply->abort();
        }
    }
}

// Has a side effect: missing parent folders are created. Writability is tested by really making a
// temporary file, which is removed again when probe goes out of scope.
bool CDownloadManager::destinationUsable(const QString& destination) const
{
    if (destination.isEmpty())
        return false;
    const QFileInfo info(destination);
    if (info.isDir())
        return false;
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/.download-probe-XXXXXX"));
    return probe.open();
}

QString CDownloadManager::downloadFromUrl(const QUrl& url, const QString& destination, DownloadStatus* status,
                                          const QByteArray& expectedSha1)
{
    DownloadStatus ignored = eNoError;
    DownloadStatus& result = status ? *status : ignored;
    QMutexLocker locker(&m_lock);
    ORVO_LOG('I', "Downloading from " << loggedAddress(url) << " to " << destination);
    if (url.isEmpty() || !url.isValid() || !allowedScheme(url)) {
        result = eSaveError;
        ORVO_LOG('E', "Cannot download : invalid url");
        return QString();
    }
    if (!destinationUsable(destination)) {
        result = eSaveError;
        ORVO_LOG('E', "Cannot download : invalid destination or not writable");
        return QString();
    }
    const qint64 available = freeBytes(QFileInfo(destination).absolutePath());
    if (available >= 0 && available < kFreeSpaceMargin) {
        result = eSaveError;
        ORVO_LOG('E',
                 "Cannot download : no diskspace, only " << available << " and need " << kFreeSpaceMargin);
        return QString();
    }
    QNetworkRequest request(url);
    // Asks for the plain bytes. With this header set by hand Qt does not decompress the body, so a
    // compressed answer would be saved as it came and fail the checksum.
    request.setRawHeader("Accept-Encoding", "identity");
    // Redirects are not followed: a 302 ends as a finished reply, which save() turns down because
    // its status is not 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QString id = QUuid::createUuid().toString();
    if (id.isEmpty()) {
        result = eSaveError;
        ORVO_LOG('E', "downloadID cannot be empty in function "
                          << "CDownloadManager::downloadFromUrl");
        return QString();
    }
    QNetworkReply* reply = m_network->get(request);
    // Catches a request that failed at once, while no signals are connected and no record exists,
    // so only the reply needs disposal.
    if (reply->error() != QNetworkReply::NoError) {
        ORVO_LOG('D', "Network error occurred in "
                          << "CDownloadManager::downloadFromUrl"
                          << ": " << int(reply->error()));
        result = eNetworkError;
        reply->deleteLater();
        return QString();
    }
    auto* mapper = new CNetworkMapper(this);
    connect(reply, &QNetworkReply::errorOccurred, mapper, &CNetworkMapper::onError);
    connect(reply, &QNetworkReply::finished, mapper, &CNetworkMapper::onFinished);
    connect(reply, &QNetworkReply::downloadProgress, mapper, &CNetworkMapper::onDownloadProgress);
    connect(mapper, &CNetworkMapper::error, this, &CDownloadManager::onError);
    connect(mapper, &CNetworkMapper::finished, this, &CDownloadManager::onFinished);
    connect(mapper, &CNetworkMapper::downloadProgress, this, &CDownloadManager::onDownloadProgress);
    mapper->setDownloadId(id);

    DownloadRecord record;
    record.reply = reply;
    record.mapper = mapper;
    record.destination = destination;
    // toHex() in save() gives lower-case digits, so "AB12" must become "ab12" to match. An empty
    // value turns the check off.
    record.expectedSha1 = expectedSha1.toLower();
    // The timer belongs to the mapper and goes with it. Progress restarts it, so it limits the
    // silence between two reports, not the length of the whole download.
    record.stallTimer = new QTimer(mapper);
    record.stallTimer->setSingleShot(true);
    record.stallTimer->setInterval(m_stallTimeoutMs);
    connect(record.stallTimer, &QTimer::timeout, this,
            [this, id] { failDownload(id, eNetworkError, "no data received in time"); });
    record.stallTimer->start();
    m_downloads.insert(id, record);
    result = eNoError;
    // Released before the signal, so that a directly connected slot can call a method that takes
    // m_lock.
    locker.unlock();
    emit progressChanged(id, 0, 0);
    return id;
}

// Ends a download from this side, for a stall or an oversized answer. The reply pointer is copied
// out because removal invalidates the iterator; the reply itself lives on until its deferred
// deletion. Disconnecting before abort() keeps onError() from reporting the same download a second
// time.
void CDownloadManager::failDownload(const QString& downloadId, DownloadStatus status, const char* reason)
{
    const auto it = m_downloads.find(downloadId);
    if (it == m_downloads.end())
        return;
    ORVO_LOG('E', "Download " << downloadId << " failed: " << reason);
    QNetworkReply* reply = it->reply;
    removeDownload(downloadId, true);
    reply->disconnect();
    reply->abort();
    emit error(downloadId, status);
    emit totalProgressChanged(totalProgress());
}

bool CDownloadManager::cancelAll()
{
    QMutexLocker locker(&m_lock);
    // Works on a copy of the ids, since abort() runs slots that can change the map; each id is
    // therefore looked up again before use.
    const QStringList ids = m_downloads.keys();
    locker.unlock();
    for (const QString& id : ids) {
        const auto it = m_downloads.constFind(id);
        if (it == m_downloads.constEnd())
            continue;
        QNetworkReply* reply = it->reply;
        // While this id is set, onError() and onFinished() leave its record alone, and the cleanup
        // is done here after abort() returns.
        m_cancellingId = id;
        reply->abort();
        if (m_downloads.contains(id))
            removeDownload(id, false);
        m_cancellingId.clear();
    }
    locker.relock();
    m_downloads.clear();
    locker.unlock();
    emit totalProgressChanged(totalProgress());
    return true;
}

// Weights downloads by size: 50 of 100 bytes and 100 of 300 give 150 * 100 / 400 = 37. Finished
// downloads leave the sum, so the figure can fall, and it is 0 once none remain.
int CDownloadManager::totalProgress() const
{
    qint64 received = 0, total = 0;
    for (const DownloadRecord& record : m_downloads) {
        received += record.received;
        total += record.total;
    }
    return total > 0 ? int(received * 100 / total) : 0;
}

// Deletion is deferred because this can run inside a signal of the very reply or mapper being
// dropped. The timer is stopped at once, as it could otherwise fire before then. With erase false
// the entry stays, for cancelAll() to clear at the end.
void CDownloadManager::removeDownload(const QString& downloadId, bool erase)
{
    const auto it = m_downloads.find(downloadId);
    if (it == m_downloads.end())
        return;
    if (it->stallTimer)
        it->stallTimer->stop();
    it->mapper->deleteLater();
    it->reply->deleteLater();
    if (erase)
        m_downloads.erase(it);
}

void CDownloadManager::onError(QString downloadID, QNetworkReply::NetworkError code)
{
    if (!m_downloads.contains(downloadID)) {
        ORVO_ASSERT(false, kSource, __LINE__, "error for an unknown download");
        return;
    }
    // Qt sends finished after an error; with the record already gone, onFinished() returns early
    // and the download is reported once.
    if (downloadID != m_cancellingId)
        removeDownload(downloadID, true);
    emit error(downloadID,
               code == QNetworkReply::OperationCanceledError ? eOperationCancelled : eNetworkError);
    emit totalProgressChanged(totalProgress());
}

void CDownloadManager::onDownloadProgress(QString downloadID, qlonglong bytesReceived, qlonglong bytesTotal)
{
    const auto it = m_downloads.find(downloadID);
    if (it == m_downloads.end())
        return;
    // An announced size over the limit stops the transfer at its first report. When the size is
    // unknown Qt gives -1, and the count of received bytes enforces the limit instead.
    if (bytesReceived > m_maxBytes || bytesTotal > m_maxBytes) {
        failDownload(downloadID, eNetworkError, "the answer is larger than allowed");
        return;
    }
    it->received = bytesReceived;
    it->total = bytesTotal;
    if (it->stallTimer)
        it->stallTimer->start();
    emit progressChanged(downloadID, bytesReceived, bytesTotal);
    emit totalProgressChanged(totalProgress());
}

CDownloadManager::DownloadStatus CDownloadManager::save(const DownloadRecord& record)
{
    QNetworkReply* reply = record.reply;
    const QVariant httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString scheme = reply->url().scheme().toLower();
    // File replies carry no HTTP status and skip this test. For web replies a missing status
    // converts to 0 and is refused like any other code but 200.
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && httpStatus.toInt() != 200) {
        ORVO_LOG('E', "Download of " << loggedAddress(reply->url()) << " answered with HTTP status "
                                     << httpStatus.toInt());
        return eNetworkError;
    }
    // Nothing has been read from the reply so far, so the bytes available are the whole body.
    const qint64 size = reply->bytesAvailable();
    if (size > m_maxBytes) {
        ORVO_LOG('E', "Download of " << loggedAddress(reply->url()) << " is larger than allowed");
        return eNetworkError;
    }
    const QByteArray data = reply->readAll();
    // A network that answers every request with its own page (a hotel's
    // sign-in), or cuts the file short, must not replace a good file.
    if (!record.expectedSha1.isEmpty() &&
        QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex() != record.expectedSha1) {
        ORVO_LOG('E', "Download of " << loggedAddress(reply->url()) << " is not the file expected ("
                                     << data.size() << " bytes of other content)");
        return eNetworkError;
    }
    const QString folder = QFileInfo(record.destination).absolutePath();
    const qint64 available = freeBytes(folder);
    // The margin must still be free after the new file is written, not just before it.
    if (available >= 0 && available - size < kFreeSpaceMargin)
        return eSaveError;
    // QSaveFile refuses to open over an existing file that is not writable, so a read-only
    // destination is made writable first.
    if (QFileInfo::exists(record.destination))
        QFile::setPermissions(record.destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Unbuffered: Qt 5's commit() misses a failure to write out its buffer,
    // and would report a cut-short module as downloaded.
    QSaveFile file(record.destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return eSaveError;
    // On a short write commit() is not reached; QSaveFile then discards its temporary file and the
    // old destination stays as it was.
    if (file.write(data) != data.size() || !file.commit())
        return eSaveError;
    return eNoError;
}

void CDownloadManager::onFinished(QString downloadID)
{
    const auto it = m_downloads.find(downloadID);
    if (it == m_downloads.end())
        return;
    // Copied because slots of the signal below may change the map, and removeDownload() erases the
    // entry before the result is announced.
    const DownloadRecord record = *it;
    emit progressChanged(downloadID, record.received, record.total);
    if (record.reply->error() == QNetworkReply::NoError) {
        const DownloadStatus status = save(record);
        if (downloadID != m_cancellingId)
            removeDownload(downloadID, true);
        if (status == eNoError)
            emit downloaded(downloadID);
        else
            emit error(downloadID, status);
    } else if (downloadID != m_cancellingId) {
        removeDownload(downloadID, true);
    }
    emit totalProgressChanged(totalProgress());
}
