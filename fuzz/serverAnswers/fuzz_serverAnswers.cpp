// Answers of servers and what is downloaded from them. The first byte picks
// the reader, the rest is the answer:
//   0  a SOAP response, parsed on its own;
//   1  the module-database update check's answer (status from the next byte);
//   2  the answer to the program update check the user asks for, whose reply
//      is then shown as the program shows it (release notes included);
//   3  the answers to the automatic program update check (both requests);
//   4  a downloaded module database, the file as it arrives;
//   5  a downloaded module database built from typed rows, so that our reading
//      of odd values is reached without SQLite's file format in the way;
//   6  a downloaded optical module, read and applied to a small picture as
//      the saver does.
// The update checks run as in the program, against a local HTTP server that
// is the application's proxy: every request, to any host, ends there.

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "RiVurezaDizev/modules/downloadManager/DownloadManager.h"
#include "fuzz/FuzzSupport.h"
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateDialog.h"
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateReply.h"
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateService.h"
#include "support/HttpTestServer.h"

#include "ModuleCorrection.h"

#include <OrvoFramework/CAFList.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/private/MetaData.h>
#include <UtilsDllLumetrav1/Logger.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/Soap.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

using LumTest::HttpTestServer;
using ORVO_Lumetrav1::CSettings;
using ORVO_Lumetrav1::CStorageLocation;
using ORVO_Lumetrav1::QtSoapHttpTransport;
using ORVO_Lumetrav1::QtSoapMessage;
using ORVO_Lumetrav1::QtSoapType;

namespace {

const QString kHost = QStringLiteral("updates.lumetra.invalid");
QString g_pristineDb;
QWidget* g_window = nullptr;
KestrelConnectionUpdateDialog* g_dialog = nullptr;
KestrelConnectionUpdateService* g_service = nullptr;

CAFModulesManager* manager()
{
    return Singleton<CAFModulesManager>::instance();
}

using LumFuzz::waitFor;

void walk(const QtSoapType& element)
{
    element.name();
    element.toString();
    for (const QtSoapType& child : element.children())
        walk(child);
}

/// The proxy every request of one input goes to; gone with the input.
std::unique_ptr<HttpTestServer> startProxy()
{
    auto server = std::make_unique<HttpTestServer>();
    if (!server->start())
        abort();
    server->setDefaultReply(HttpTestServer::Reply::code(404));

    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server->port()));
    return server;
}

HttpTestServer::Reply answer(uint8_t statusByte, const QByteArray& body)
{
    static const int statuses[] = {200, 200, 500, 404};
    HttpTestServer::Reply reply = HttpTestServer::Reply::ok(body, "text/xml; charset=utf-8");
    reply.status = statuses[statusByte % 4];
    return reply;
}

void finishProxy(std::unique_ptr<HttpTestServer>& server)
{
    waitFor([&] { return server->openConnections() == 0; });
    if (server->requests().isEmpty())
        abort(); // the proxy is not in use: the harness is broken
    server.reset();
}

void soapResponse(const QByteArray& body)
{
    QtSoapMessage message;
    message.setContent(body);
    walk(message.method());
    message.isFault();
    message.faultString();
    message.method()[QStringLiteral("FindUpdateResult")].toString();
}

void cafUpdateCheck(uint8_t status, const QByteArray& body)
{
    auto server = startProxy();
    server->enqueue(answer(status, body));
    CSettings().remove(CStorageLocation::getCafDbLastCheckForUpdateTimeKeyName());
    bool answered = false;
    const auto connection = QObject::connect(
        manager()->updateTransport(), &QtSoapHttpTransport::responseReady, [&answered] { answered = true; });
    manager()->checkNewCafDbVersion();
    waitFor([&] { return answered; });
    QObject::disconnect(connection);
    // A download it started ends on the proxy's refusal.
    waitFor([&] { return manager()->downloadManager()->downloadCount() == 0; });
    finishProxy(server);
}

/// What the program does with a reply: shows it (closed at once here), and
/// the release notes rendered in the update dialog.
void showReply(AbstractAppUpdateReply* reply)
{
    auto* ours = static_cast<KestrelConnectionUpdateReply*>(reply);
    QTimer::singleShot(0, ours, [ours] { emit ours->cancel(); });
    reply->exec(g_window);
    g_dialog->setReleaseNotes(reply->releaseNotes());
    g_dialog->grab();
}

void appUpdateCheck(bool forced, uint8_t status, const QByteArray& body)
{
    auto server = startProxy();
    server->enqueue(answer(status, body));
    server->enqueue(answer(status, body));
    KestrelConnectionUpdateService& service = *g_service;
    CSettings().remove(QStringLiteral("lastCheckDate"));
    std::unique_ptr<AbstractAppUpdateReply> reply;
    bool ready = false;
    const auto connection =
        QObject::connect(&service, &AbstractAppUpdateService::ready, [&](AbstractAppUpdateReply* got) {
            ready = true;
            if (got)
                reply.reset(got);
        });
    service.checkUpdate(forced);
    if (forced)
        waitFor([&] { return ready; });
    else
        waitFor([&] { return !service.isBusy(); });
    QObject::disconnect(connection);
    if (reply)
        showReply(reply.get());
    finishProxy(server);
}

struct Peek
{
    QStringList cameraIds, cids;
    QString maker, model, lens;
};

/// A few names out of a database file, to ask the readers about.
Peek peek(const QString& path)
{
    Peek found;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT id, maker, model FROM cameras LIMIT 8"))) {
                while (query.next()) {
                    found.cameraIds << query.value(0).toString();
                    if (found.maker.isEmpty()) {
                        found.maker = query.value(1).toString();
                        found.model = query.value(2).toString();
                    }
                }
            }
            if (query.exec(QStringLiteral("SELECT cid, lens FROM modules LIMIT 8"))) {
                while (query.next()) {
                    found.cids << query.value(0).toString();
                    if (found.lens.isEmpty())
                        found.lens = query.value(1).toString();
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return found;
}

std::shared_ptr<const Orvo::Exif> exifOf(const Peek& names)
{
    Orvo::MetaData data;
    data.entries[Orvo::Exif::kMetaDataMakerKey] = Orvo::MetaEntry::fromText(names.maker.toStdString());
    data.entries[Orvo::Exif::kMetaDataModelKey] = Orvo::MetaEntry::fromText(names.model.toStdString());
    data.entries[Orvo::Exif::kMetaDataLensModelKey] = Orvo::MetaEntry::fromText(names.lens.toStdString());
    return Orvo::makeExif(std::move(data));
}

void askList(const Orvo::CAFList& list, const Peek& names, const Orvo::Exif* exif)
{
    list.GetVersion();
    std::vector<std::string> ids;
    list.GetMatchingModules(exif, ids);
    for (const std::string& id : ids)
        list.GetModuleInfo(id);
    for (const QString& cid : names.cids) {
        list.GetModuleChecksum(cid.toStdString());
        for (const QString& camera : names.cameraIds)
            list.GetModuleInfo(QString(camera + QLatin1Char('_') + cid).toStdString());
    }
}

void askManager(const Peek& names, const Orvo::Exif* exif)
{
    CAFModulesManager* self = manager();
    const QString version = self->cafDbVersion();
    CAFModulesManager::isCafDbVersionLess(version, QStringLiteral("1.0.0.0"));
    for (const QString& id : self->modulesForImage(exif))
        self->getModuleInfo(id);
    for (const QString& cid : names.cids) {
        if (cid.isEmpty())
            continue;
        self->isProfileOutOfDate(cid);
        self->moduleChecksum(cid);
        cafModuleFileExists(cid);
        cafModuleDownloadUrl(cid);
        for (const QString& camera : names.cameraIds)
            self->getModuleInfo(camera + QLatin1Char('_') + cid);
    }
}

/// What a finished database download leads to: the manager swaps it in and
/// loads it. Afterwards the shipped database is put back.
void downloadedDatabase()
{
    const QString temporary = CStorageLocation::getCafDbFilePathTemporary();
    const Peek names = peek(temporary);
    const auto exif = exifOf(names);
    {
        Orvo::CAFList list(QFile::encodeName(temporary).toStdString());
        askList(list, names, exif.get());
    }
    manager()->reloadCafDb();
    askManager(names, exif.get());

    const QString current = CStorageLocation::getCafDbFilePathCurrent();
    QFile::remove(temporary);
    QFile::setPermissions(current, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(current);
    if (!QFile::copy(g_pristineDb, current))
        abort();
    manager()->loadCafDb(QFileInfo(current));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        abort();
}

/// Reads typed values off the input: null, integer, real, text or blob.
class ValueReader
{
public:
    explicit ValueReader(const QByteArray& bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_at >= m_bytes.size(); }
    uint8_t byte() { return atEnd() ? 0 : uint8_t(m_bytes.at(m_at++)); }
    QByteArray take(int count)
    {
        const QByteArray part = m_bytes.mid(m_at, count);
        m_at += part.size();
        return part;
    }
    QVariant value()
    {
        const uint8_t type = byte();
        switch (type % 5) {
        case 0:
            return QVariant(QVariant::String); // NULL
        case 1: {
            qint64 number = 0;
            const QByteArray part = take(type / 5 % 9);
            std::memcpy(&number, part.constData(), size_t(part.size()));
            return number;
        }
        case 2: {
            double number = 0;
            const QByteArray part = take(8);
            std::memcpy(&number, part.constData(), size_t(part.size()));
            return number;
        }
        case 3:
            return QString::fromUtf8(take(byte()));
        default:
            return take(byte());
        }
    }

private:
    QByteArray m_bytes;
    int m_at = 0;
};

/// A database in the program's schema: the first byte drops tables (one bit
/// each), then rows, each a table byte and its values.
void buildDatabase(const QString& path, const QByteArray& bytes)
{
    struct Table
    {
        const char* name;
        const char* create;
        int columns;
    };
    static const Table tables[] = {
        {"info", "CREATE TABLE info (key TEXT PRIMARY KEY, value TEXT NOT NULL)", 2},
        {"cameras",
         "CREATE TABLE cameras (makerKey TEXT NOT NULL, modelKey TEXT NOT NULL, id TEXT NOT NULL, "
         "maker TEXT NOT NULL, model TEXT NOT NULL, mount TEXT NOT NULL, crop REAL NOT NULL, "
         "fixedLens INTEGER NOT NULL)",
         8},
        {"modules",
         "CREATE TABLE modules (cid TEXT PRIMARY KEY, maker TEXT NOT NULL, lens TEXT NOT NULL, "
         "lensKey TEXT NOT NULL, crop REAL NOT NULL, checksum TEXT NOT NULL)",
         6},
        {"moduleMounts", "CREATE TABLE moduleMounts (cid TEXT NOT NULL, mount TEXT NOT NULL)", 2},
        {"mountCompat", "CREATE TABLE mountCompat (mount TEXT NOT NULL, compatible TEXT NOT NULL)", 2},
    };
    QFile::remove(path);
    ValueReader in(bytes);
    const uint8_t dropped = in.byte();
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            abort();
        db.transaction();
        QSqlQuery query(db);
        for (int t = 0; t < 5; ++t) {
            if (!(dropped & (1 << t)))
                query.exec(QString::fromLatin1(tables[t].create));
        }
        while (!in.atEnd()) {
            const Table& table = tables[in.byte() % 5];
            QStringList marks;
            for (int c = 0; c < table.columns; ++c)
                marks << QStringLiteral("?");
            query.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                              .arg(QString::fromLatin1(table.name), marks.join(QLatin1Char(','))));
            for (int c = 0; c < table.columns; ++c)
                query.addBindValue(in.value());
            query.exec(); // a row the schema refuses is left out
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void opticalModule(const QByteArray& bytes)
{
    const QString path = CStorageLocation::getCafModulesPathCurrent() + QStringLiteral("/fuzz.caf");
    writeFile(path, bytes);
    LumetraSaver::ModuleCorrection::Shot shot;
    shot.make = QStringLiteral("DJI");
    shot.model = QStringLiteral("Mavic Air FC2103");
    LumetraSaver::ModuleCorrection::cropFactor(path, shot);
    LumetraSaver::LinearImage image;
    image.width = 48;
    image.height = 32;
    image.pixels.assign(size_t(image.width) * size_t(image.height) * 3, 30000);
    const std::atomic_bool cancel{false};
    LumetraSaver::ModuleCorrection::apply(image, path, shot, cancel);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString home = LumFuzz::isolateProfile();
    LumFuzz::startApplication<QApplication>("fuzz_serverAnswers");

    // LUM_FUZZ_LOG=1 shows the program's log while an input is looked into.
    if (qEnvironmentVariableIsSet("LUM_FUZZ_LOG"))
        ORVO_Lumetrav1::initLogger(QStringLiteral("fuzz.log"), ORVO_Lumetrav1::ltFileAndConsole);

    const QString preferences = home + QStringLiteral("/preferences.ini");
    {
        QSettings settings(preferences, QSettings::IniFormat);
        settings.setValue(QStringLiteral("CAF/CafModuleHost"), kHost);
        settings.setValue(QStringLiteral("CheckForUpdate/HostName"), kHost);
    }
    CStorageLocation::initializeFromPreferencesFile(preferences);
    if (!CAFModulesManager::init())
        abort();
    // The shipped database cut to a few rows: it is loaded again after each
    // downloaded one, and the whole one takes a tenth of a second.
    g_pristineDb = home + QStringLiteral("/pristine.db");
    if (!QFile::copy(CStorageLocation::getCafDbFilePathCurrent(), g_pristineDb))
        abort();
    QFile::setPermissions(g_pristineDb, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cut"));
        db.setDatabaseName(g_pristineDb);
        if (!db.open())
            abort();
        QSqlQuery query(db);
        for (const char* statement :
             {"DELETE FROM cameras WHERE rowid NOT IN (SELECT rowid FROM cameras ORDER BY rowid LIMIT 40)",
              "DELETE FROM modules WHERE rowid NOT IN (SELECT rowid FROM modules ORDER BY rowid LIMIT 40)",
              "DELETE FROM moduleMounts WHERE cid NOT IN (SELECT cid FROM modules)", "VACUUM"}) {
            if (!query.exec(QString::fromLatin1(statement)))
                abort();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cut"));
    QFile::remove(CStorageLocation::getCafDbFilePathCurrent());
    if (!QFile::copy(g_pristineDb, CStorageLocation::getCafDbFilePathCurrent()))
        abort();
    manager()->loadCafDb(QFileInfo(CStorageLocation::getCafDbFilePathCurrent()));
    g_window = new QWidget;
    g_window->resize(800, 600);
    g_dialog = new KestrelConnectionUpdateDialog(g_window);
    g_service = new KestrelConnectionUpdateService;
    g_service->transport()->setTimeout(5000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const uint8_t status = rest.isEmpty() ? 0 : uint8_t(rest.at(0));
    switch (data[0] % 7) {
    case 0:
        soapResponse(rest);
        break;
    case 1:
        cafUpdateCheck(status, rest.mid(1));
        break;
    case 2:
        appUpdateCheck(true, status, rest.mid(1));
        break;
    case 3:
        appUpdateCheck(false, status, rest.mid(1));
        break;
    case 4:
        writeFile(CStorageLocation::getCafDbFilePathTemporary(), rest);
        downloadedDatabase();
        break;
    case 5:
        buildDatabase(CStorageLocation::getCafDbFilePathTemporary(), rest);
        downloadedDatabase();
        break;
    default:
        opticalModule(rest);
        break;
    }
    return 0;
}
