/*
 * Looks up imported copies of source photos, and the sources of imported copies, in one SQLite
 * file. The constructor opens the main connection and creates the table if it is missing. A lookup
 * then takes m_lock for reading, gets a connection name for its thread, turns its path argument
 * into a key and runs one SELECT. Closing takes the same lock for writing, so it waits for running
 * lookups and turns later ones away with an empty result.
 */
#include "modules/qvStandalone/dbManager/DbManager.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QVector>

namespace {

const char* const kAssertSource = "DbManager";

// The CREATE TABLE and the SELECT statements both take their names from here, so they cannot drift
// apart.
struct Names
{
    const QString table = QStringLiteral("Files");
    const QString source = QStringLiteral("Source");
    const QString metaDataDate = QStringLiteral("MetaDataDate");
    const QString status = QStringLiteral("Status");
    const QString importedName = QStringLiteral("ImportedName");
    const QString processedName = QStringLiteral("ProcessedName");
    const QString importedPath = QStringLiteral("ImportedPath");
    const QString processedPath = QStringLiteral("ProcessedPath");
};

// Built on first use; C++ makes that initialisation thread-safe, which matters because lookups may
// start on several threads at once.
const Names& names()
{
    static const Names n;
    return n;
}

QString defaultFilePath()
{
    QString folder = ORVO_Lumetrav1::CStorageLocation::dbDataPath();
    // The folder comes without a trailing separator here; appending the name
    // directly would put the file beside the folder instead of inside it.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("db.sqlite");
}

} // namespace

CDbManager::CDbManager(QObject* parent) : CDbManager(defaultFilePath(), parent) {}

// A failed open is not reported here: m_opened stays false and lookups then find nothing.
CDbManager::CDbManager(const QString& filePath, QObject* parent) : QObject(parent), m_filePath(filePath)
{
    open();
}

CDbManager::~CDbManager()
{
    close();
}

bool CDbManager::open()
{
    if (m_database)
        return false;
    // The main connection is registered under the file path itself, the name
    // connectionForCurrentThread() hands to the owner thread.
    m_database = new QSqlDatabase(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_filePath));
    if (m_database->isOpen())
        return false;
    m_database->setDatabaseName(m_filePath);
    if (!m_database->open())
        return false;

    const Names& n = names();
    if (!m_database->tables(QSql::Tables).contains(n.table, Qt::CaseSensitive)) {
        const QString create =
            QStringLiteral("CREATE TABLE %1 (%2 TEXT NOT NULL, %3 TEXT NOT NULL, %4 INTEGER, "
                           "%5 TEXT, %6 TEXT, %7 TEXT, %8 TEXT);")
                .arg(n.table, n.source, n.metaDataDate, n.status, n.importedName, n.processedName,
                     n.importedPath, n.processedPath);
        QSqlQuery query(*m_database);
        if (!query.exec(create)) {
            // The query lets go of the connection first, because close() removes it and Qt expects
            // no query to be using it by then.
            query = QSqlQuery();
            close();
            return false;
        }
    }
    // Whichever thread opens the database becomes the owner of the main connection; other threads
    // get connections of their own.
    m_ownerThread = QThread::currentThread();
    m_opened = true;
    return true;
}

void CDbManager::close()
{
    if (!m_database)
        return;
    // Waits for queries in flight: a connection must not go while in use.
    QWriteLocker lock(&m_lock);
    // Cleared under the write lock, so a lookup that was waiting for the lock sees it and gets no
    // connection name.
    m_opened = false;
    {
        QMutexLocker threadsLock(&m_threadsMutex);
        for (const QString& name : qAsConst(m_threadConnections))
            QSqlDatabase::removeDatabase(name);
        m_threadConnections.clear();
    }
    if (m_database->isOpen())
        m_database->close();
    // The handle has to go before removeDatabase(), since Qt warns about a connection that is
    // still referenced.
    delete m_database;
    m_database = nullptr;
    QSqlDatabase::removeDatabase(m_filePath);
}

QString CDbManager::connectionForCurrentThread()
{
    if (!m_opened)
        return QString();
    QThread* thread = QThread::currentThread();
    if (thread == m_ownerThread)
        return m_filePath;

    // Lookups hold m_lock only for reading and so run side by side; the table of connections needs
    // this mutex of its own.
    QMutexLocker lock(&m_threadsMutex);
    const auto found = m_threadConnections.constFind(thread);
    if (found != m_threadConnections.constEnd())
        return *found;

    // The serial keeps names distinct even when a later thread reuses an address: the first two
    // for /data/db.sqlite end in #1 and #2. The inner block ends the local handle's life, leaving
    // only the registered connection.
    const QString name = QStringLiteral("%1#%2").arg(m_filePath).arg(++m_connectionSerial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_filePath);
        // Threads other than the owner only run SELECTs; the table is created through the main
        // connection.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return QString();
        }
    }
    m_threadConnections.insert(thread, name);
    // Pool threads come and go; a thread's connection leaves with it.
    connect(
        thread, &QThread::finished, this, [this, thread] { dropThreadConnection(thread); },
        Qt::DirectConnection);
    return name;
}

// Called directly in the finishing thread. The name is empty when close() has already cleared the
// table, and then nothing is left to remove.
void CDbManager::dropThreadConnection(QThread* thread)
{
    QMutexLocker lock(&m_threadsMutex);
    const QString name = m_threadConnections.take(thread);
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

// Drops everything up to the first colon, resolves dots and uppercases the rest, so
// d:/Photos/../Raw/a.jpg becomes /RAW/A.JPG (with backslashes on Windows). The same photo is thus
// found whatever drive letter its card received.
QString CDbManager::sourceKey(const QString& path)
{
    QString key = path;
    const int colon = key.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        key = key.mid(colon + 1);
    return QDir::toNativeSeparators(QDir::cleanPath(key)).toUpper();
}

// Unlike sourceKey(), this keeps the drive and the case of the path and uppercases only what
// precedes the first colon: d:/Pics/a.jpg becomes D:/Pics/a.jpg.
QString CDbManager::importedPathKey(const QString& path)
{
    if (path.isEmpty())
        return path;
    QString key = QDir::toNativeSeparators(path);
    const int colon = key.indexOf(QLatin1Char(':'));
    if (colon > 0)
        key = key.left(colon).toUpper() + key.mid(colon);
    return key;
}

bool CDbManager::findImported(const QString& sourcePath, const QDateTime& metaDataDate,
                              QPair<QString, QString>& importedAndProcessed)
{
    // Declared before the query, the lock is released after the query is destroyed, so close()
    // cannot remove a connection that a query still uses.
    QReadLocker lock(&m_lock);
    const QString connection = connectionForCurrentThread();
    if (connection.isEmpty())
        return false;
    const Names& n = names();
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? AND %5 = ?")
                      .arg(n.importedPath, n.processedPath, n.table, n.source, n.metaDataDate));
    query.addBindValue(sourceKey(sourcePath));
    // The column is TEXT, so the date is compared as decimal milliseconds since the epoch: one
    // second after it is "1000".
    query.addBindValue(QString::number(metaDataDate.toMSecsSinceEpoch(), 10));
    if (!query.exec() || !query.next())
        return false;
    // The output pair is written only on a hit; after a false return it holds what the caller put
    // there.
    importedAndProcessed.first = query.value(0).toString();
    importedAndProcessed.second = query.value(1).toString();
    return true;
}

QString CDbManager::sourceForImported(const QString& importedPath, const QDateTime& metaDataDate)
{
    if (importedPath.isEmpty())
        return QString();
    QReadLocker lock(&m_lock);
    const QString connection = connectionForCurrentThread();
    if (connection.isEmpty())
        return QString();
    const Names& n = names();
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?")
                      .arg(n.source, n.metaDataDate, n.table, n.importedPath));
    query.addBindValue(importedPathKey(importedPath));
    if (!query.exec())
        return QString();

    struct Row
    {
        QString source;
        QString date;
    };
    // All rows are read first, because their number decides whether the date matters.
    QVector<Row> rows;
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString()});
    if (rows.isEmpty())
        return QString();

    QString result;
    // A single row wins even if its date differs. With rows dated "1000" and "2000" and a date of
    // 2000 ms, the loop picks the second; without a valid date the first row returned is taken.
    if (!metaDataDate.isValid() || rows.size() == 1) {
        result = rows.first().source;
    } else {
        for (const Row& row : qAsConst(rows)) {
            bool ok = false;
            qint64 ms = row.date.toLongLong(&ok);
            // Text that is not a number counts as the epoch itself.
            if (!ok)
                ms = 0;
            if (QDateTime::fromMSecsSinceEpoch(ms) == metaDataDate) {
                result = row.source;
                break;
            }
        }
    }
    ORVO_ASSERT(!result.isEmpty(), kAssertSource, 199, nullptr);
    return result;
}

// With the stored source /RAW/A.JPG, the volume path E:/ gives E:/RAW/A.JPG, while /media/card
// adds no prefix.
QString CDbManager::sourcePathForImported(const QString& importedPath, const QString& volumePath,
                                          const QDateTime& metaDataDate)
{
    if (importedPath.isEmpty())
        return QString();
    QString source = sourceForImported(importedPath, metaDataDate);
    if (!source.isEmpty() && !volumePath.isEmpty()) {
        ORVO_ASSERT(!source.contains(QLatin1Char(':')), kAssertSource, 272, nullptr);
        // Only a volume with a drive letter gives a prefix.
        if (volumePath.contains(QLatin1Char(':')))
            source = QStringLiteral("%1:").arg(volumePath.at(0)) + source;
    }
    return QDir::toNativeSeparators(source);
}

void CDbManager::deleteDbFile()
{
    // Noted before close() resets the pointer. A manager that was closed stays closed; otherwise
    // open() starts a new file with an empty table.
    const bool hadDatabase = m_database != nullptr;
    close();
    QFile::remove(m_filePath);
    if (hadDatabase)
        open();
}
