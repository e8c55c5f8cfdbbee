/*
 * Helpers that write a module database carrying a chosen version and read whole files back for
 * byte comparison.
 */
#pragma once

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariant>

namespace LumTest {

/// Copies the module database made at build time to `path` with the given
/// version written into it.
inline bool writeCafDb(const QString& path, const QString& version)
{
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(LUM_CAF_DB), path))
        return false;
    // QFile::copy carries the source's permissions over, so a read-only source would make the
    // UPDATE below fail.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        // The inner scope destroys db and query before removeDatabase, since Qt expects no handle
        // to the connection to remain by then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("UPDATE info SET value = ? WHERE key = 'version'"));
            query.addBindValue(version);
            ok = query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace LumTest
