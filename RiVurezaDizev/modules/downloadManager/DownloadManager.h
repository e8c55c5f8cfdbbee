#pragma once

#include <QMap>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QTimer;
class CNetworkMapper;

/// Downloads files into destination paths, several at a time, reporting per
/// download and combined progress by download id. A download is held in
/// memory until it is complete (hence the size cap), then written through a
/// temporary file beside its destination that replaces it, so a failed or
/// cancelled download leaves what was there. Only an HTTP 200 answer (or a
/// readable local file) counts; redirects are not followed; an answer larger
/// than the size cap is aborted.
class CDownloadManager : public QObject
{
    Q_OBJECT
public:
    enum DownloadStatus
    {
        eNoError = 0,
        eOperationCancelled = 1,
        eNetworkError = 2,
        eSaveError = 3,
    };
    Q_ENUM(DownloadStatus)

    /// Free space a download must leave on the destination's volume.
    static constexpr qint64 kFreeSpaceMargin = 20971520;
    static constexpr qint64 kDefaultMaxBytes = 64LL * 1024 * 1024;
    static constexpr int kDefaultStallTimeoutMs = 60000;

    explicit CDownloadManager(QObject* parent = nullptr);
    ~CDownloadManager() override;

    /// Starts a download; the id, or empty when refused (`status` says why).
    /// With `expectedSha1` (hexadecimal), an answer of other content is a
    /// network failure and leaves the destination as it was.
    QString downloadFromUrl(const QUrl& url, const QString& destination, DownloadStatus* status,
                            const QByteArray& expectedSha1 = QByteArray());
    /// Aborts every download; each reports eOperationCancelled. Always true.
    bool cancelAll();
    /// Received bytes of all downloads in flight as a percentage of their totals.
    int totalProgress() const;
    void removeDownload(const QString& downloadId, bool erase);

    /// Largest answer accepted, in bytes.
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    /// A download that receives nothing for this long fails.
    void setStallTimeout(int milliseconds) { m_stallTimeoutMs = milliseconds; }
    int downloadCount() const { return m_downloads.size(); }

signals:
    void downloaded(QString downloadID);
    void error(QString downloadID, CDownloadManager::DownloadStatus error);
    void progressChanged(QString downloadID, qlonglong downloaded, qlonglong total);
    void totalProgressChanged(int procents);

public slots:
    void onError(QString downloadID, QNetworkReply::NetworkError code);
    void onFinished(QString downloadID);
    void onDownloadProgress(QString downloadID, qlonglong bytesReceived, qlonglong bytesTotal);

private:
    struct DownloadRecord
    {
        QNetworkReply* reply = nullptr;
        CNetworkMapper* mapper = nullptr;
        qint64 received = 0;
        qint64 total = 0;
        QString destination;
        QByteArray expectedSha1;
        QTimer* stallTimer = nullptr;
    };

    bool destinationUsable(const QString& destination) const;
    DownloadStatus save(const DownloadRecord& record);
    void failDownload(const QString& downloadId, DownloadStatus status, const char* reason);

    QNetworkAccessManager* m_network = nullptr;
    QMap<QString, DownloadRecord> m_downloads;
    QMutex m_lock;
    QString m_cancellingId;
    qint64 m_maxBytes = kDefaultMaxBytes;
    int m_stallTimeoutMs = kDefaultStallTimeoutMs;
};

Q_DECLARE_METATYPE(CDownloadManager::DownloadStatus)

/// Attaches a download id to the signals of one network reply.
class CNetworkMapper : public QObject
{
    Q_OBJECT
public:
    explicit CNetworkMapper(QObject* parent) : QObject(parent) {}
    void setDownloadId(const QString& id) { m_downloadId = id; }
    QString downloadId() const { return m_downloadId; }

signals:
    void error(QString downloadID, QNetworkReply::NetworkError error);
    void finished(QString downloadID);
    void downloadProgress(QString downloadID, qlonglong bytesReceived, qlonglong bytesTotal);

public slots:
    void onError(QNetworkReply::NetworkError errorCode) { emit error(m_downloadId, errorCode); }
    void onFinished() { emit finished(m_downloadId); }
    void onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
    {
        emit downloadProgress(m_downloadId, bytesReceived, bytesTotal);
    }

private:
    QString m_downloadId;
};
