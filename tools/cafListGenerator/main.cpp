// Builds the optical-module database and the module store from the lens
// database installed on the build machine:
//   cafListGenerator <database file> <module store folder>
// The database (SQLite) lists the bodies, the modules (one per lens
// calibration) and the mounts they fit; the store receives one "<cid>.caf"
// per module: the calibration of that lens and the bodies of its mounts, in
// the lens database's own XML form, which the saver reads back.

#include <OrvoFramework/CAFKeys.h>

#include <lensfun/lensfun.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Orvo::CAFKeys;

/// The English text of a lens-database name, else its default text.
std::string englishOf(const lfMLstr text)
{
    if (!text)
        return std::string();
    // An lfMLstr packs its strings back to back: the default text, then pairs of language code and
    // translation, closed by an empty string. With "Objektiv", "en", "Lens" in memory, entry
    // starts at "en" and value at "Lens".
    const char* entry = text + std::strlen(text) + 1;
    while (*entry) {
        const char* value = entry + std::strlen(entry) + 1;
        if (std::strcmp(entry, "en") == 0)
            return value;
        entry = value + std::strlen(value) + 1;
    }
    return text;
}

// Returns false in every case, so a caller can report and give up in one statement.
bool fail(const QString& message)
{
    std::fprintf(stderr, "cafListGenerator: %s\n", qPrintable(message));
    return false;
}

bool exec(QSqlQuery& query, const QString& statement)
{
    if (!query.exec(statement))
        return fail(statement + QStringLiteral(": ") + query.lastError().text());
    return true;
}

// State of one run: run() loads the lens database, sets the folder and opens the connection before
// it calls the two writers, which rely on all three.
struct Generator
{
    lfDatabase lensDb;
    QSqlDatabase sql;
    QString storeFolder;

    bool run(const QString& dbPath, const QString& store);
    bool writeCameras(std::set<std::string>& declaredMounts);
    bool writeLenses(const std::set<std::string>& declaredMounts);
};

// Builds the SQL file under a temporary name and moves it to dbPath as the last step, so an error
// while filling it leaves the previous database in place. The module store is rewritten directly
// in its folder.
bool Generator::run(const QString& dbPath, const QString& store)
{
    if (lensDb.Load() != LF_NO_ERROR)
        return fail(QStringLiteral("the lens database cannot be read"));
    storeFolder = store;
    if (!QDir().mkpath(storeFolder))
        return fail(QStringLiteral("cannot create ") + storeFolder);
    // A lens that has since dropped out of the lens database would otherwise leave a module
    // without a row.
    for (const QString& old : QDir(storeFolder).entryList({QStringLiteral("*.caf")}, QDir::Files))
        QFile::remove(storeFolder + QLatin1Char('/') + old);

    const QString temporary = dbPath + QStringLiteral(".part");
    // A leftover from an interrupted run already holds the tables, and CREATE TABLE would fail on
    // them.
    QFile::remove(temporary);
    {
        sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("generator"));
        sql.setDatabaseName(temporary);
        if (!sql.open())
            return fail(sql.lastError().text());
        // Declared inside the block so that it is destroyed before removeDatabase(), which expects
        // no query to be using the connection.
        QSqlQuery query(sql);
        const char* schema[] = {
            "CREATE TABLE info (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
            "CREATE TABLE cameras (makerKey TEXT NOT NULL, modelKey TEXT NOT NULL, id TEXT NOT NULL, "
            "maker TEXT NOT NULL, model TEXT NOT NULL, mount TEXT NOT NULL, crop REAL NOT NULL, "
            "fixedLens INTEGER NOT NULL)",
            "CREATE TABLE modules (cid TEXT PRIMARY KEY, maker TEXT NOT NULL, lens TEXT NOT NULL, "
            "lensKey TEXT NOT NULL, crop REAL NOT NULL, checksum TEXT NOT NULL)",
            "CREATE TABLE moduleMounts (cid TEXT NOT NULL, mount TEXT NOT NULL)",
            "CREATE TABLE mountCompat (mount TEXT NOT NULL, compatible TEXT NOT NULL)",
        };
        // One transaction spans the schema and all rows; otherwise SQLite would commit, and sync
        // to disk, after each INSERT.
        if (!sql.transaction())
            return fail(sql.lastError().text());
        for (const char* statement : schema) {
            if (!exec(query, QString::fromLatin1(statement)))
                return false;
        }
        std::set<std::string> declaredMounts;
        if (!writeCameras(declaredMounts) || !writeLenses(declaredMounts))
            return false;
        query.prepare(QStringLiteral("INSERT INTO info VALUES ('version', ?)"));
        // The numbers come from the Lensfun headers this tool was compiled with, not from the data
        // it loaded.
        query.addBindValue(
            QStringLiteral("1.%1.%2.%3").arg(LF_VERSION_MAJOR).arg(LF_VERSION_MINOR).arg(LF_VERSION_MICRO));
        if (!query.exec())
            return fail(query.lastError().text());
        if (!sql.commit())
            return fail(sql.lastError().text());
        sql.close();
    }
    // The member is a handle to the connection too and has to let go before the connection is
    // removed.
    sql = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("generator"));
    // QFile::rename() refuses to replace an existing file, so the old one goes first.
    QFile::remove(dbPath);
    if (!QFile::rename(temporary, dbPath))
        return fail(QStringLiteral("cannot write ") + dbPath);
    return true;
}

// Writes the mount pairs, then the bodies. The mounts must come first: the last camera column is
// decided by the complete set of declared names.
bool Generator::writeCameras(std::set<std::string>& declaredMounts)
{
    QSqlQuery query(sql);
    query.prepare(QStringLiteral("INSERT INTO mountCompat VALUES (?, ?)"));
    if (const lfMount* const* mounts = lensDb.GetMounts()) {
        for (; *mounts; ++mounts) {
            declaredMounts.insert((*mounts)->Name);
            for (char** compat = (*mounts)->Compat; compat && *compat; ++compat) {
                // Values fill the placeholders from left to right and start over after exec(), so
                // their order must match the columns.
                query.addBindValue(QString::fromUtf8((*mounts)->Name));
                query.addBindValue(QString::fromUtf8(*compat));
                if (!query.exec())
                    return fail(query.lastError().text());
            }
        }
    }
    query.prepare(QStringLiteral("INSERT INTO cameras VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    std::set<std::string> ids;
    for (const lfCamera* const* cameras = lensDb.GetCameras(); cameras && *cameras; ++cameras) {
        const lfCamera* camera = *cameras;
        if (!camera->Maker || !camera->Model || !camera->Mount)
            continue;
        std::string id = idPart(std::string(camera->Maker) + " " + englishOf(camera->Model) + " " +
                                (camera->Variant ? std::string(camera->Variant) : std::string()));
        // The suffix is added to the previous attempt, not to the first id: if idPart() keeps
        // dashes and digits, a third "x" becomes "x-2" and then "x-2-3".
        for (int n = 2; ids.count(id); ++n)
            id = idPart(id + "-" + std::to_string(n));
        ids.insert(id);
        query.addBindValue(QString::fromStdString(makerKey(camera->Maker)));
        query.addBindValue(QString::fromStdString(modelKey(camera->Maker, camera->Model)));
        query.addBindValue(QString::fromStdString(id));
        query.addBindValue(QString::fromUtf8(englishOf(camera->Maker).c_str()));
        query.addBindValue(QString::fromUtf8(englishOf(camera->Model).c_str()));
        query.addBindValue(QString::fromUtf8(camera->Mount));
        query.addBindValue(double(camera->CropFactor));
        // A mount name that has no mount entry marks a body with a fixed lens and gives 1; a
        // declared mount gives 0.
        query.addBindValue(declaredMounts.count(camera->Mount) ? 0 : 1);
        if (!query.exec())
            return fail(query.lastError().text());
    }
    return true;
}

// Writes a .caf file and a modules row per calibrated lens, plus a moduleMounts row for each of
// its mounts. The file comes before the row, so a row is added only once its module is on disk.
bool Generator::writeLenses(const std::set<std::string>& declaredMounts)
{
    // Both maps hold pointers into lensDb, which keeps ownership, so it must not be reloaded while
    // they are in use.
    std::map<std::string, std::vector<const lfCamera*>> camerasByMount;
    for (const lfCamera* const* cameras = lensDb.GetCameras(); cameras && *cameras; ++cameras) {
        if ((*cameras)->Mount)
            camerasByMount[(*cameras)->Mount].push_back(*cameras);
    }
    std::map<std::string, const lfMount*> mountsByName;
    if (const lfMount* const* mounts = lensDb.GetMounts()) {
        for (; *mounts; ++mounts)
            mountsByName[(*mounts)->Name] = *mounts;
    }

    QSqlQuery module(sql), mount(sql);
    module.prepare(QStringLiteral("INSERT INTO modules VALUES (?, ?, ?, ?, ?, ?)"));
    mount.prepare(QStringLiteral("INSERT INTO moduleMounts VALUES (?, ?)"));
    std::set<std::string> cids;
    for (const lfLens* const* lenses = lensDb.GetLenses(); lenses && *lenses; ++lenses) {
        const lfLens* lens = *lenses;
        if (!lens->Maker || !lens->Model || !lens->Mounts || !lens->Mounts[0])
            continue;
        // Each calibration list may be absent or empty, hence the test of the pointer and then of
        // its first element. One kind of calibration is enough.
        const bool calibrated = (lens->CalibDistortion && lens->CalibDistortion[0]) ||
                                (lens->CalibTCA && lens->CalibTCA[0]) ||
                                (lens->CalibVignetting && lens->CalibVignetting[0]);
        if (!calibrated)
            continue;
        // The first mount is part of the cid, so a model listed again for another first mount can
        // get a name of its own.
        std::string cid = idPart(std::string(englishOf(lens->Model)) + " " + lens->Mounts[0]);
        if (cid.empty())
            continue;
        // The cid is both primary key and file name: a repeat would overwrite the earlier module
        // and then fail the INSERT. Each attempt starts again from the base name, so only the
        // number changes.
        for (int n = 2; cids.count(cid); ++n)
            cid = idPart(idPart(std::string(englishOf(lens->Model)) + " " + lens->Mounts[0]) + "-" +
                         std::to_string(n));
        cids.insert(cid);

        std::vector<const lfMount*> fileMounts;
        std::vector<const lfCamera*> fileCameras;
        for (char** name = lens->Mounts; *name; ++name) {
            // A mount without an entry adds no mount to the file, but its bodies are still
            // included below.
            if (mountsByName.count(*name))
                fileMounts.push_back(mountsByName[*name]);
            for (const lfCamera* camera : camerasByMount[*name])
                fileCameras.push_back(camera);
        }
        // Save() finds the end of each list by its null pointer, which is also needed when nothing
        // was collected.
        fileMounts.push_back(nullptr);
        fileCameras.push_back(nullptr);
        const lfLens* fileLenses[] = {lens, nullptr};
        char* xml = lfDatabase::Save(fileMounts.data(), fileCameras.data(), fileLenses);
        if (!xml)
            return fail(QStringLiteral("cannot write the module of ") + QString::fromUtf8(lens->Model));
        // Takes a copy so that Lensfun's buffer can be released at once with its own lf_free();
        // the same bytes are then written and hashed.
        const QByteArray content(xml);
        lf_free(xml);
        // Unbuffered, so that commit() sees a failed write.
        QSaveFile file(storeFolder + QLatin1Char('/') + QString::fromStdString(cid) + QStringLiteral(".caf"));
        // The file appears under its final name only on commit(); after an earlier failure
        // QSaveFile discards what was written.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            file.write(content) != content.size() || !file.commit())
            return fail(QStringLiteral("cannot write ") + file.fileName());

        module.addBindValue(QString::fromStdString(cid));
        module.addBindValue(QString::fromUtf8(englishOf(lens->Maker).c_str()));
        module.addBindValue(QString::fromUtf8(englishOf(lens->Model).c_str()));
        module.addBindValue(QString::fromStdString(lensKey(lens->Maker, lens->Model)));
        module.addBindValue(double(lens->CropFactor));
        module.addBindValue(
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex()));
        if (!module.exec())
            return fail(module.lastError().text());
        // Every mount name gets a row, including those left out of the file for want of a mount
        // entry.
        for (char** name = lens->Mounts; *name; ++name) {
            mount.addBindValue(QString::fromStdString(cid));
            mount.addBindValue(QString::fromUtf8(*name));
            if (!mount.exec())
                return fail(mount.lastError().text());
        }
    }
    (void)declaredMounts;
    return true;
}

} // namespace

// Exits with 0 on success, 1 when the run fails and 2 on wrong usage. The argument count of 3
// includes the program name.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: cafListGenerator <database file> <module store folder>\n");
        return 2;
    }
    Generator generator;
    return generator.run(arguments.at(1), arguments.at(2)) ? 0 : 1;
}
