#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QReadWriteLock>
#include <QString>

class QSqlDatabase;
class QThread;

/// Reader of the import database ("db.sqlite", table Files). Rows are written
/// by another program; this class only creates the table when it is missing.
/// Queries may come from any thread: each thread gets its own connection,
/// since a Qt SQL connection may only be used by the thread that opened it.
class CDbManager : public QObject
{
    Q_OBJECT
public:
    /// Opens "db.sqlite" in the database storage location.
    explicit CDbManager(QObject* parent = nullptr);
    /// Opens the given database file instead (tests, tools).
    CDbManager(const QString& filePath, QObject* parent);
    ~CDbManager() override;

    bool open();
    void close();

    /// Imported and processed copy of a source photo, looked up by its
    /// drive-less path and metadata date.
    bool findImported(const QString& sourcePath, const QDateTime& metaDataDate,
                      QPair<QString, QString>& importedAndProcessed);
    /// The stored Source of an imported copy; with a valid date and several
    /// rows, the row of that date.
    QString sourceForImported(const QString& importedPath, const QDateTime& metaDataDate);
    /// The volume path of an imported copy: the volume's drive letter (when
    /// the volume path has one) in front of the stored Source.
    QString sourcePathForImported(const QString& importedPath, const QString& volumePath,
                                  const QDateTime& metaDataDate);

    QString filePath() const { return m_filePath; }

    static QString sourceKey(const QString& path);
    static QString importedPathKey(const QString& path);

public slots:
    void deleteDbFile();

signals:
    void fileRemovedFromDataBase(QString sourceFilePath);

private:
    /// Name of the calling thread's connection, opened on first use; empty
    /// when none can be opened. Call with m_lock held for reading.
    QString connectionForCurrentThread();
    void dropThreadConnection(QThread* thread);

    QSqlDatabase* m_database = nullptr;
    QString m_filePath;
    QReadWriteLock m_lock;

    QThread* m_ownerThread = nullptr; // the thread of the main connection
    bool m_opened = false;
    QMutex m_threadsMutex;
    QHash<QThread*, QString> m_threadConnections;
    quint64 m_connectionSerial = 0;
};
