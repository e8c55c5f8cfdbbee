#include "OrvoFramework/CAFList.h"

#include "OrvoFramework/CAFKeys.h"
#include "OrvoFramework/Exif.h"
#include "OrvoFramework/Logging.h"
#include "OrvoFramework/Value.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <set>

namespace Orvo {
namespace {

/// A module file larger than this is not a module.
constexpr qint64 kMaxModuleBytes = 64 * 1024 * 1024;

/// No body and lens of the shipped database has more than two dozen modules,
/// nor a body key more than four bodies. A downloaded database listing far
/// more would make each photo's match, its stored list and the modules
/// dialog grow with bodies times modules; the rest are left out.
constexpr size_t kMaxMatches = 64;
constexpr size_t kMaxBodiesPerKey = 64;

struct Camera
{
    std::string id, maker, model, mount;
    bool fixedLens = false;
    double crop = 0;
};

struct Module
{
    std::string maker, lens, lensKey, checksum;
    std::vector<std::string> mounts;
    /// The lens key as photos are matched by it (see matchKey).
    std::string matchKey;
    /// The crop factor of the sensor the lens was calibrated on.
    double crop = 0;
    /// Its place in the database, which orders the modules of a mount.
    size_t row = 0;
};

/// A lens key without its slashes: the database writes apertures "f/1.8",
/// where many makers' lenses name themselves "F1.8".
std::string matchKey(const std::string& lensKey)
{
    std::string key;
    key.reserve(lensKey.size());
    for (char c : lensKey) {
        if (c != '/')
            key += c;
    }
    return key;
}

std::string text(const QVariant& value)
{
    return value.toString().toStdString();
}

/// The database is downloaded: its five tables must be plain stored tables.
/// A view, a virtual table or a computed column in their place runs SQL out
/// of the file at every read, which can take forever or all the memory.
bool plainTables(QSqlQuery& query, QString* error)
{
    for (const char* name : {"info", "cameras", "modules", "moduleMounts", "mountCompat"}) {
        const QString table = QString::fromLatin1(name);
        query.prepare(QStringLiteral("SELECT type, sql FROM sqlite_master "
                                     "WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE"));
        query.addBindValue(table);
        if (!query.exec() || !query.next() || query.value(0).toString() != QLatin1String("table") ||
            !query.value(1).toString().startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive)) {
            *error = QStringLiteral("%1 is not a plain table").arg(table);
            return false;
        }
        query.prepare(QStringLiteral("SELECT count(*) FROM pragma_table_xinfo(?) WHERE hidden <> 0"));
        query.addBindValue(table);
        if (!query.exec() || !query.next() || query.value(0).toInt() != 0) {
            *error = QStringLiteral("%1 has computed columns").arg(table);
            return false;
        }
    }
    return true;
}

/// A cid names one module; the shipped database keys modules by it. A file
/// listing one cid on several rows was not written for this program.
bool uniqueModules(QSqlQuery& query, QString* error)
{
    if (!query.exec(QStringLiteral("SELECT 1 FROM modules GROUP BY cid HAVING count(*) > 1 LIMIT 1")))
        return false;
    if (query.next()) {
        *error = QStringLiteral("modules repeats a cid");
        return false;
    }
    return true;
}

const char kVersionQuery[] = "SELECT value FROM info WHERE key = 'version'";
const char kCamerasQuery[] = "SELECT makerKey, modelKey, id, maker, model, mount, fixedLens, crop "
                             "FROM cameras ORDER BY rowid";
const char kModulesQuery[] = "SELECT cid, maker, lens, lensKey, checksum, crop FROM modules ORDER BY rowid";
// Joined to their modules here, not by the database: with a column declared
// a number, SQLite compares cids as numbers, and a few thousand rows of
// "1.0", "1.00", ... against mounts of cid 1 make millions of joined rows.
const char kMountsQuery[] = "SELECT cid, mount FROM moduleMounts ORDER BY rowid";
const char kCompatQuery[] = "SELECT mount, compatible FROM mountCompat";

/// Opens the database at `path` read-only and hands it to `read` once its
/// tables are known to be plain and its modules unique; false, logged, when
/// the file is not a database or `read` fails. A missing file is false
/// without a word.
bool readDatabase(const std::string& path, const std::function<bool(QSqlQuery&)>& read)
{
    const QString file = QString::fromStdString(path);
    if (!QFileInfo(file).isFile())
        return false;
    const QString connection = QUuid::createUuid().toString();
    bool ok = false;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            ok = plainTables(query, &error) && uniqueModules(query, &error) && read(query);
            if (!ok && error.isEmpty())
                error = query.lastError().text() + QStringLiteral(" in ") + query.lastQuery();
        } else {
            error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!ok)
        Log(kLogError, "CAFList", "Cannot read the module database " + path + ": " + error.toStdString());
    return ok;
}

} // namespace

struct CAFList::Data
{
    std::string folder;
    std::string version;
    // (maker key, model key) -> bodies
    std::multimap<std::pair<std::string, std::string>, Camera> cameras;
    std::map<std::string, Camera> camerasById;
    std::map<std::string, Module> modules;
    // mount -> cids, in database order
    std::map<std::string, std::vector<std::string>> modulesByMount;
    // (mount, match key) -> cids, in database order: a body with
    // interchangeable lenses looks its lens up instead of reading the mount.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> modulesByLens;
    std::multimap<std::string, std::string> compatibleMounts;
};

CAFList::CAFList(const std::string& path)
{
    if (!path.empty())
        LoadDB(path);
}

CAFList::~CAFList() = default;

void CAFList::LoadDB(const std::string& path)
{
    m_data.reset();
    auto data = std::make_unique<Data>();
    data->folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    const bool ok = readDatabase(path, [&data](QSqlQuery& query) {
        bool ok = query.exec(QString::fromLatin1(kVersionQuery));
        if (ok && query.next())
            data->version = text(query.value(0));
        ok = ok && query.exec(QString::fromLatin1(kCamerasQuery));
        while (ok && query.next()) {
            Camera camera{text(query.value(2)), text(query.value(3)),        text(query.value(4)),
                          text(query.value(5)), query.value(6).toInt() != 0, query.value(7).toDouble()};
            data->camerasById.emplace(camera.id, camera);
            data->cameras.emplace(std::make_pair(text(query.value(0)), text(query.value(1))), camera);
        }
        ok = ok && query.exec(QString::fromLatin1(kModulesQuery));
        while (ok && query.next()) {
            Module module{text(query.value(1)),
                          text(query.value(2)),
                          text(query.value(3)),
                          text(query.value(4)),
                          {},
                          {}};
            module.matchKey = matchKey(module.lensKey);
            module.crop = query.value(5).toDouble();
            module.row = data->modules.size();
            data->modules[text(query.value(0))] = std::move(module);
        }
        // Each mount row of a known module, in the modules' order, then in
        // the mount rows' own.
        struct Mounted
        {
            size_t row;
            std::string cid, mount;
        };
        std::vector<Mounted> mounted;
        ok = ok && query.exec(QString::fromLatin1(kMountsQuery));
        while (ok && query.next()) {
            const auto module = data->modules.find(text(query.value(0)));
            if (module != data->modules.end())
                mounted.push_back({module->second.row, module->first, text(query.value(1))});
        }
        std::stable_sort(mounted.begin(), mounted.end(),
                         [](const Mounted& a, const Mounted& b) { return a.row < b.row; });
        for (const Mounted& row : mounted) {
            Module& module = data->modules[row.cid];
            module.mounts.push_back(row.mount);
            data->modulesByMount[row.mount].push_back(row.cid);
            data->modulesByLens[{row.mount, module.matchKey}].push_back(row.cid);
        }
        ok = ok && query.exec(QString::fromLatin1(kCompatQuery));
        while (ok && query.next())
            data->compatibleMounts.emplace(text(query.value(0)), text(query.value(1)));
        return ok;
    });
    if (ok)
        m_data = std::move(data);
}

std::string CAFList::ReadVersion(const std::string& path)
{
    std::string version;
    const bool ok = readDatabase(path, [&version](QSqlQuery& query) {
        if (!query.exec(QString::fromLatin1(kVersionQuery)))
            return false;
        if (query.next())
            version = text(query.value(0));
        // Compiling LoadDB's queries checks that their tables and columns
        // are there without reading a row.
        for (const char* rows : {kCamerasQuery, kModulesQuery, kMountsQuery, kCompatQuery}) {
            if (!query.prepare(QString::fromLatin1(rows)))
                return false;
        }
        return true;
    });
    return ok ? version : std::string();
}

std::string CAFList::GetVersion() const
{
    return m_data ? m_data->version : std::string();
}

Dictionary CAFList::GetModuleInfo(const std::string& id) const
{
    if (!m_data)
        return Dictionary();
    const size_t separator = id.find(CAFKeys::kMatchSeparator);
    if (separator == std::string::npos)
        return Dictionary();
    const auto camera = m_data->camerasById.find(id.substr(0, separator));
    const std::string cid = id.substr(separator + 1);
    const auto module = m_data->modules.find(cid);
    if (camera == m_data->camerasById.end() || module == m_data->modules.end())
        return Dictionary();
    return Dictionary{{"maker", camera->second.maker},
                      {"model", camera->second.model},
                      {"lens", module->second.lens},
                      {"cid", cid}};
}

bool CAFList::IsProfileOutOfDate(const std::string& cid) const
{
    if (!m_data)
        return false;
    const auto module = m_data->modules.find(cid);
    if (module == m_data->modules.end())
        return false;
    const QString path = QString::fromStdString(m_data->folder + "/" + cid + ".caf");
    if (!QFileInfo::exists(path))
        return false;
    // A module in place that cannot be used (a folder, too large, unreadable) is offered again,
    // as a damaged one is; taken as current, it could never be repaired from the modules dialog.
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > kMaxModuleBytes || !file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray checksum = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    return checksum.toStdString() != module->second.checksum;
}

std::string CAFList::GetModuleChecksum(const std::string& cid) const
{
    if (!m_data)
        return std::string();
    const auto module = m_data->modules.find(cid);
    return module == m_data->modules.end() ? std::string() : module->second.checksum;
}

bool CAFList::GetMatchingModules(const Exif* exif, std::vector<std::string>& ids) const
{
    if (!m_data || !exif)
        return false;
    const std::string make = exif->GetValue(Exif::kMetaDataMakerKey).AsString();
    const std::string model = exif->GetValue(Exif::kMetaDataModelKey).AsString();
    const std::string lens = exif->GetValue(Exif::kMetaDataLensModelKey).AsString();
    const std::string lensKey = matchKey(CAFKeys::lensKey(make, lens));
    const auto bodies =
        m_data->cameras.equal_range({CAFKeys::makerKey(make), CAFKeys::modelKey(make, model)});
    std::set<std::string> seen;
    size_t visited = 0, found = 0;
    bool bounded = false;
    for (auto body = bodies.first; body != bodies.second && !bounded; ++body) {
        if (++visited > kMaxBodiesPerKey) {
            bounded = true;
            break;
        }
        const Camera& camera = body->second;
        std::vector<std::string> mounts{camera.mount};
        const auto compatible = m_data->compatibleMounts.equal_range(camera.mount);
        for (auto mount = compatible.first; mount != compatible.second; ++mount)
            mounts.push_back(mount->second);
        for (const std::string& mount : mounts) {
            // A body with a fixed lens fits its own modules whatever the
            // lens field says; other bodies need the lens named.
            const std::vector<std::string>* cids = nullptr;
            if (camera.fixedLens) {
                const auto listed = m_data->modulesByMount.find(mount);
                cids = listed == m_data->modulesByMount.end() ? nullptr : &listed->second;
            } else if (!lensKey.empty()) {
                const auto listed = m_data->modulesByLens.find({mount, lensKey});
                cids = listed == m_data->modulesByLens.end() ? nullptr : &listed->second;
            }
            if (!cids)
                continue;
            for (const std::string& cid : *cids) {
                const Module& module = m_data->modules.at(cid);
                // A calibration made on a smaller sensor does not reach a
                // larger one's corners: applied there, it bends them the
                // other way. Bodies of one sensor size are listed up to 9 %
                // apart (APS-C at 1.5 to 1.62, compacts per aspect ratio),
                // the next smaller size is 15 % or more away.
                if (camera.crop > 0 && module.crop > camera.crop * 1.1)
                    continue;
                const std::string id = camera.id + CAFKeys::kMatchSeparator + cid;
                if (seen.count(id))
                    continue;
                if (found == kMaxMatches) {
                    bounded = true;
                    break;
                }
                seen.insert(id);
                ids.push_back(id);
                ++found;
            }
            if (bounded)
                break;
        }
    }
    if (bounded)
        Log(kLogWarning, "CAFList",
            "Too many bodies or modules for " + make + " " + model + " with \"" + lens +
                "\": matching stopped at " + std::to_string(found) + " modules");
    return true;
}

} // namespace Orvo
