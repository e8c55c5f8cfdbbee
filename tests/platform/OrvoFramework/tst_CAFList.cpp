/*
 * Checks what a CAFList answers from the shipped lens database: the modules that fit a photo, the
 * details of a module, whether a module file is out of date, and which databases are refused. A
 * photo is a small JPEG whose make, model and lens are written with Exiv2 and read back as an
 * Orvo::Exif. m_list is loaded once before the tests and only read afterwards; tests that need
 * other contents run SQL on a copy and load that into a list of their own. Named database
 * connections may be removed only when no query or handle uses them any more.
 */
#include "RiVurezaDizev/modules/correctionEngine/ExifFixture.h"
#include "support/LocaleScope.h"
#include "support/TestMain.h"

#include <OrvoFramework/CAFKeys.h>
#include <OrvoFramework/CAFList.h>
#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Image.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <set>

/// The module database made from the lens database at build time, and the
/// module list's answers on it.
class tst_CAFList : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Starts without a database and gets the shipped one in initTestCase. Table functions may read
    // it too, since Qt Test calls them after that.
    Orvo::CAFList m_list{std::string()};

    // Makes a photo with the given EXIF texts and loads it; null means that saving or loading
    // failed. The texts are kept as pointers, so they must stay valid until the call returns.
    std::unique_ptr<Orvo::Exif> exifFor(const char* make, const char* model, const char* lens)
    {
        // A new file name for each call, since one test asks for a photo of every body in the
        // database.
        static int counter = 0;
        const QString path = m_dir.filePath(QStringLiteral("shot%1.jpg").arg(++counter));
        std::vector<std::pair<const char*, const char*>> entries{{"Exif.Image.Make", make},
                                                                 {"Exif.Image.Model", model}};
        // An empty lens leaves the tag out, which is how a photo without a lens name is made.
        if (*lens)
            entries.push_back({"Exif.Photo.LensModel", lens});
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::gray);
        // Exiv2 adds the tags to an existing image file, so the pixels are saved first.
        if (!image.save(path, "JPG"))
            return nullptr;
        auto file = Exiv2::ImageFactory::open(path.toStdString());
        file->readMetadata();
        for (const auto& entry : entries)
            file->exifData()[entry.first].setValue(entry.second);
        file->writeMetadata();
        auto exif = std::make_unique<Orvo::Exif>();
        Orvo::LoadStatus status;
        if (!exif->Load(path.toStdString(), -1, Orvo::Dictionary(), status, nullptr))
            return nullptr;
        return exif;
    }

    // Gives the module ids in the order of the list's answer. A failure becomes the single entry
    // "<failed>", so it cannot be mistaken for a lookup that succeeded and found nothing.
    QStringList matches(const char* make, const char* model, const char* lens)
    {
        std::vector<std::string> ids;
        auto exif = exifFor(make, model, lens);
        if (!exif || !m_list.GetMatchingModules(exif.get(), ids))
            return {QStringLiteral("<failed>")};
        QStringList result;
        for (const std::string& id : ids)
            result.append(QString::fromStdString(id));
        return result;
    }

    /// Copies the shipped database to `path` and runs the statements (";"
    /// between them) on the copy.
    bool editedCopy(const QString& path, const QString& statements)
    {
        if (!QFile::copy(QStringLiteral(LUM_CAF_DB), path))
            return false;
        // QFile::copy also copies the permissions. If the shipped database is read-only, the
        // statements below could not change the copy without this.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Declared outside the block because the block has to end first: removeDatabase needs the
        // handle and the query gone.
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
            db.setDatabaseName(path);
            ok = db.open();
            QSqlQuery query(db);
            // The text is split at every semicolon, so a statement must not contain one inside a
            // string. An empty text runs nothing and leaves a plain copy.
            for (const QString& statement : statements.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                // After the first failure the remaining statements are skipped, and the warning
                // names the one that failed.
                if (ok && !query.exec(statement)) {
                    qWarning() << statement << query.lastError().text();
                    ok = false;
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("edit"));
        return ok;
    }

    /// The modules a photo of the body key and lens key fits in the shipped
    /// database, every body and module visited in database order.
    static QStringList everyMatch(QSqlQuery& query, const QString& makerKey, const QString& modelKey,
                                  const QString& lensKey)
    {
        // A plain nested loop over bodies, mounts and modules with a query for each step.
        // matches() has to give the same list in the same order, so the ORDER BY clauses here are
        // part of what is expected.
        QStringList ids;
        query.prepare(QStringLiteral("SELECT id, mount, fixedLens, crop FROM cameras "
                                     "WHERE makerKey = ? AND modelKey = ? ORDER BY rowid"));
        query.addBindValue(makerKey);
        query.addBindValue(modelKey);
        if (!query.exec())
            return {QStringLiteral("<failed>")};
        struct Body
        {
            QString id, mount;
            bool fixedLens;
            double crop;
        };
        // The bodies are read out completely first, because the same query object is prepared anew
        // inside the loop and loses its rows then.
        QVector<Body> bodies;
        while (query.next())
            bodies.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toInt() != 0,
                           query.value(3).toDouble()});
        for (const Body& body : bodies) {
            // The body's own mount comes first and the compatible ones follow in row order, which
            // settles the order of the resulting ids.
            QStringList mounts{body.mount};
            query.prepare(
                QStringLiteral("SELECT compatible FROM mountCompat WHERE mount = ? ORDER BY rowid"));
            query.addBindValue(body.mount);
            query.exec();
            while (query.next())
                mounts.append(query.value(0).toString());
            for (const QString& mount : mounts) {
                query.prepare(QStringLiteral("SELECT modules.cid, lensKey, crop FROM moduleMounts "
                                             "JOIN modules ON modules.cid = moduleMounts.cid "
                                             "WHERE mount = ? ORDER BY modules.rowid, moduleMounts.rowid"));
                query.addBindValue(mount);
                query.exec();
                while (query.next()) {
                    // A fixed-lens body takes the modules of its mount whatever the lens is. Other
                    // bodies need an equal lens key with slashes removed, so "35mmf/2" is compared
                    // as "35mmf2"; without a lens nothing fits.
                    if (!body.fixedLens &&
                        (lensKey.isEmpty() || query.value(1).toString().remove(QLatin1Char('/')) != lensKey))
                        continue;
                    // A larger crop factor means a smaller sensor. A module is left out when its
                    // sensor was clearly smaller than the body's: a body of 1.0 accepts up to 1.1
                    // and so refuses 1.6, while a body of 1.6 accepts up to 1.76. A body crop of 0
                    // turns the check off.
                    if (body.crop > 0 && query.value(2).toDouble() > body.crop * 1.1)
                        continue;
                    const QString id =
                        body.id + QLatin1Char(Orvo::CAFKeys::kMatchSeparator) + query.value(0).toString();
                    // One module can be reached over several mounts of a body; its first place in
                    // the list counts.
                    if (!ids.contains(id))
                        ids.append(id);
                }
            }
        }
        return ids;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Checked before loading, so that a missing file is reported by its path and not as a row
        // of empty answers later.
        QVERIFY2(QFile::exists(QStringLiteral(LUM_CAF_DB)), LUM_CAF_DB);
        m_list.LoadDB(LUM_CAF_DB);
    }

    void databaseHasVersionBodiesAndModules()
    {
        // The version must be four numbers with dots between them, such as 1.2.3.4.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(QString::fromStdString(m_list.GetVersion()))
                    .hasMatch());
        // Reads the tables directly, so this test judges the database itself and not the list's
        // view of it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QStringLiteral(LUM_CAF_DB));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM cameras")) && query.next());
        // A lower bound, so the database can gain bodies without a change here.
        QVERIFY(query.value(0).toInt() > 500);
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM modules")) && query.next());
        QVERIFY(query.value(0).toInt() > 500);
        QVERIFY(query.exec(QStringLiteral(
            "SELECT id, mount, fixedLens FROM cameras WHERE maker = 'Canon' AND model = 'EOS 6D'")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("canon-eos-6d"));
        QCOMPARE(query.value(1).toString(), QStringLiteral("Canon EF"));
        QCOMPARE(query.value(2).toInt(), 0);
        QVERIFY(query.exec(QStringLiteral("SELECT fixedLens FROM cameras WHERE id = 'canon-powershot-g2'")) &&
                query.next());
        QCOMPARE(query.value(0).toInt(), 1);
        // Every module has its file in the store, with the checksum the database gives.
        QVERIFY(query.exec(QStringLiteral("SELECT cid, checksum FROM modules")));
        int checked = 0;
        while (query.next()) {
            QFile file(QStringLiteral(LUM_MODULE_STORE "/Modules/") + query.value(0).toString() +
                       QStringLiteral(".caf"));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            // Every file is opened, but only the 1st, 51st, 101st and so on are hashed and
            // compared.
            if (++checked % 50 == 1)
                QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex(),
                         query.value(1).toByteArray());
        }
        // The query and the handle are replaced by empty ones first, because removeDatabase must
        // not find the connection still in use.
        query = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    void matching_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("lens");
        QTest::addColumn<QStringList>("expected");
        // A fixed-lens body needs no lens name and is offered every calibration of its lens, here
        // also the one with a converter attached. The next row gives a lens name that fits nothing
        // and expects the same two.
        QTest::newRow("fixed lens by body alone")
            << "Canon"
            << "Canon PowerShot G2"
            << ""
            << QStringList{"canon-powershot-g2_fixed-lens-canong2",
                           "canon-powershot-g2_fixed-lens-with-geobartic-0.5x-converter-canong2"};
        QTest::newRow("fixed lens ignores the lens field")
            << "Canon"
            << "Canon PowerShot G2"
            << "Something else"
            << QStringList{"canon-powershot-g2_fixed-lens-canong2",
                           "canon-powershot-g2_fixed-lens-with-geobartic-0.5x-converter-canong2"};
        // The lens's second calibration was made on a smaller sensor than
        // the 6D's: it is offered only to bodies no larger than that one.
        QTest::newRow("interchangeable lens by name")
            << "Canon"
            << "Canon EOS 6D"
            << "EF24-105mm f/4L IS USM" << QStringList{"canon-eos-6d_canon-ef-24-105mm-f-4l-is-usm-canon-ef"};
        // Bodies of one sensor size differ a little in crop factor: the
        // calibration of a slightly smaller sensor of that size fits.
        QTest::newRow("calibration on the same sensor size")
            << "Canon"
            << "Canon EOS 70D"
            << "EF-S18-55mm f/3.5-5.6 IS"
            << QStringList{"canon-eos-70d_canon-ef-s-18-55mm-f-3.5-5.6-is-canon-ef-s"};
        // No lens is named here either, and the body has a single calibration.
        QTest::newRow("fixed lens calibrated in the other aspect ratio")
            << "Panasonic"
            << "DMC-FZ45"
            << "" << QStringList{"panasonic-dmc-fz45_fixed-lens-panasonicdmcfz45"};
        // The body's mount takes lenses of the mounts it is compatible with.
        QTest::newRow("lens of a compatible mount")
            << "Canon"
            << "Canon EOS 100D"
            << "EF24-105mm f/4L IS USM"
            << QStringList{"canon-eos-100d_canon-ef-24-105mm-f-4l-is-usm-canon-ef",
                           "canon-eos-100d_canon-ef-24-105mm-f-4l-is-usm-canon-ef-2"};
        // Many makers' lenses write their aperture "F1.8"; the database "f/1.8".
        QTest::newRow("aperture written without a slash")
            << "SONY"
            << "SLT-A57"
            << "DT 50mm F1.8 SAM" << QStringList{"sony-alpha-57_sony-dt-50mm-f-1.8-sam-sony-alpha"};
        // This row and the three after it expect an empty list. That differs from "<failed>": the
        // lookup has to succeed and find nothing.
        QTest::newRow("maker text as the camera writes it") << "NIKON CORPORATION"
                                                            << "NIKON D1"
                                                            << "" << QStringList{};
        QTest::newRow("interchangeable body without lens") << "Canon"
                                                           << "Canon EOS 6D"
                                                           << "" << QStringList{};
        QTest::newRow("unknown lens") << "Canon"
                                      << "Canon EOS 6D"
                                      << "Pinhole 50mm" << QStringList{};
        QTest::newRow("unknown body") << "Nobody"
                                      << "Camera 1"
                                      << "" << QStringList{};
    }

    void matching()
    {
        QFETCH(QString, make);
        QFETCH(QString, model);
        QFETCH(QString, lens);
        QFETCH(QStringList, expected);
        // The byte arrays are temporaries that live until the whole comparison ends, so the
        // pointers stay valid while matches() runs.
        QCOMPARE(matches(make.toUtf8().constData(), model.toUtf8().constData(), lens.toUtf8().constData()),
                 expected);
    }

    // Every body key of the shipped database, without a lens and with the
    // first lens of its mount, gets every module that fits it.
    void matchingEveryBodyOfTheShippedDatabase()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("every"));
        db.setDatabaseName(QStringLiteral(LUM_CAF_DB));
        QVERIFY(db.open());
        {
            // An inner block, so that both queries are destroyed before the connection is closed
            // and removed.
            QSqlQuery keys(db), query(db);
            // One row for each pair of maker and model key, even if several bodies share it;
            // everyMatch visits them all. The third column is the lens key of the first module on
            // the mount, or null if the mount has none, in which case both passes below run
            // without a lens.
            QVERIFY(keys.exec(
                QStringLiteral("SELECT makerKey, modelKey, (SELECT lensKey FROM moduleMounts JOIN modules "
                               "ON modules.cid = moduleMounts.cid WHERE moduleMounts.mount = cameras.mount "
                               "ORDER BY modules.rowid LIMIT 1) FROM cameras GROUP BY makerKey, modelKey")));
            int withModules = 0;
            while (keys.next()) {
                const QString maker = keys.value(0).toString(), model = keys.value(1).toString();
                // Slashes are removed because everyMatch compares keys without them, and the same
                // text goes into the photo as its lens name.
                const QString lensKey = keys.value(2).toString().remove(QLatin1Char('/'));
                // EXIF texts that give back the database's keys.
                const QByteArray make = maker.toUtf8(), body = (maker + QLatin1Char(' ') + model).toUtf8();
                for (const QString& lens : {QString(), lensKey}) {
                    const QByteArray exifLens =
                        lens.isEmpty() ? QByteArray() : (maker + QLatin1Char(' ') + lens).toUtf8();
                    // The expected list comes from the plain loop over the tables, so this test
                    // needs no fixed ids and follows the database as it changes.
                    const QStringList expected = everyMatch(query, maker, model, lens);
                    QCOMPARE(matches(make.constData(), body.constData(), exifLens.constData()), expected);
                    withModules += expected.isEmpty() ? 0 : 1;
                }
            }
            // Comparing only empty lists would pass as well. This demands that more than 500 of
            // the lookups had something to find.
            QVERIFY(withModules > 500);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("every"));
    }

    // A database listing thousands of bodies under one key and thousands of
    // modules on their mount gives a photo a bounded list, in database order.
    void matchingManyBodiesAndModules_data()
    {
        QTest::addColumn<int>("fixedLens");
        QTest::addColumn<QString>("lens"); // in the photo; the modules are "Crowd 35mm f/2"
        QTest::newRow("fixed-lens bodies") << 1 << "";
        // The photo writes "F2" where the modules have "f/2", so the lens has to be matched
        // without regard to case and slash for this row to find any.
        QTest::newRow("interchangeable bodies, lens named") << 0 << "Crowd 35mm F2";
    }

    void matchingManyBodiesAndModules()
    {
        QFETCH(int, fixedLens);
        QFETCH(QString, lens);
        // 2000 bodies under one key and 2000 modules on their mount make 4,000,000 pairs that fit.
        const int count = 2000;
        // A recursive query that counts from 1 to 2000. It is put before each of the three SELECTs
        // below, giving one row per number.
        const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                            "WHERE i < %1) ")
                                 .arg(count);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("CAFList.db"));
        // The semicolons stand only at the ends of the statements, as editedCopy splits the text
        // there.
        QVERIFY(editedCopy(
            path, QStringLiteral(
                      "INSERT INTO cameras (makerKey, modelKey, id, maker, model, mount, crop, fixedLens) ") +
                      rows +
                      QStringLiteral(
                          "SELECT 'crowd', 'c1', 'crowd-c1-' || i, 'Crowd', 'C1', 'Crowd', 1.0, %1 FROM n;")
                          .arg(fixedLens) +
                      QStringLiteral("INSERT INTO modules (cid, maker, lens, lensKey, crop, checksum) ") +
                      rows +
                      QStringLiteral(
                          "SELECT 'crowd-35-' || i, 'Crowd', 'Crowd 35mm f/2', '35mmf/2', 1.0, '0' FROM n;"
                          "INSERT INTO moduleMounts (cid, mount) ") +
                      rows + QStringLiteral("SELECT 'crowd-35-' || i, 'Crowd' FROM n")));
        Orvo::CAFList list{std::string()};
        list.LoadDB(path.toStdString());
        auto exif = exifFor("Crowd", "Crowd C1", lens.toUtf8().constData());
        QVERIFY(exif);
        std::vector<std::string> ids;
        QVERIFY(list.GetMatchingModules(exif.get(), ids));
        // At least one and at most 64 ids may come back out of the millions that fit.
        QVERIFY2(!ids.empty() && ids.size() <= 64, qPrintable(QString::number(ids.size())));
        // Cutting the list short must keep its beginning: the first body with the first module.
        QCOMPARE(QString::fromStdString(ids.front()), QStringLiteral("crowd-c1-1_crowd-35-1"));
        // A set drops repeats, so equal sizes mean that no id was given twice.
        QCOMPARE(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    }

    // A mount row names its module by the module's own text: with the cid
    // column declared a number, SQLite would take "1.0", "1.00", ... all for
    // a mount row's 1, and a few thousand of each made millions of rows.
    void mountRowsNameTheirModuleAsWritten()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("CAFList.db"));
        // Rebuilds moduleMounts with a number column for cid. The shipped names are not numbers,
        // so SQLite keeps them as text there, while the added mount rows hold the number 1. The
        // three new modules are named by texts that all equal 1 as numbers.
        QVERIFY(editedCopy(
            path, QStringLiteral(
                      "CREATE TABLE numbered (cid INTEGER NOT NULL, mount TEXT NOT NULL);"
                      "INSERT INTO numbered SELECT cid, mount FROM moduleMounts ORDER BY rowid;"
                      "DROP TABLE moduleMounts; ALTER TABLE numbered RENAME TO moduleMounts;"
                      "INSERT INTO cameras (makerKey, modelKey, id, maker, model, mount, crop, fixedLens) "
                      "VALUES ('crowd', 'c1', 'crowd-c1', 'Crowd', 'C1', 'Crowd', 1.0, 1);"
                      "INSERT INTO modules (cid, maker, lens, lensKey, crop, checksum) VALUES "
                      "('1.0', 'Crowd', 'A', 'a', 1.0, '0'), ('1.00', 'Crowd', 'B', 'b', 1.0, '0'),"
                      "('1.000', 'Crowd', 'C', 'c', 1.0, '0');"
                      "INSERT INTO moduleMounts (cid, mount) VALUES (1, 'Crowd'), (1, 'Crowd')")));
        Orvo::CAFList list{std::string()};
        list.LoadDB(path.toStdString());
        // The database is accepted with the changed column, so the empty result below comes from
        // the matching and not from a refusal.
        QVERIFY(!list.GetVersion().empty());
        std::vector<std::string> ids;
        QVERIFY(list.GetMatchingModules(exifFor("Crowd", "Crowd C1", "").get(), ids));
        // The body has a fixed lens and would take any module on its mount. Finding none shows
        // that the mount rows' 1 was joined to neither "1.0", "1.00" nor "1.000".
        QCOMPARE(ids.size(), size_t(0));
        // The shipped modules keep their mounts.
        QVERIFY(list.GetMatchingModules(exifFor("Canon", "Canon PowerShot G2", "").get(), ids));
        QVERIFY(std::find(ids.begin(), ids.end(), "canon-powershot-g2_fixed-lens-canong2") != ids.end());
    }

    // Where lower case differs from English ("IS" is not "is" in Turkish).
    void matchingInTurkish_data() { matching_data(); }
    void matchingInTurkish()
    {
        // Has to stay in scope while matching() runs. LC_CTYPE is the category that governs how
        // the C library changes letter case.
        LumTest::LocaleScope turkish(LC_CTYPE, "tr_TR.UTF-8");
        QVERIFY2(turkish.isActive(), "no Turkish locale could be made");
        // Runs the ordinary test body on the same rows, so each expected list has to hold in this
        // locale as well.
        matching();
    }

    void moduleInfo()
    {
        // The id joins a body's id and a module's cid, as the lists above give it. Maker and model
        // come from the body part, and the cid comes back without it.
        const Orvo::Dictionary info =
            m_list.GetModuleInfo("canon-eos-6d_canon-ef-24-105mm-f-4l-is-usm-canon-ef");
        QCOMPARE(QString::fromStdString(info.GetValueForKey("maker").AsString()), QStringLiteral("Canon"));
        QCOMPARE(QString::fromStdString(info.GetValueForKey("model").AsString()), QStringLiteral("EOS 6D"));
        QCOMPARE(QString::fromStdString(info.GetValueForKey("lens").AsString()),
                 QStringLiteral("Canon EF 24-105mm f/4L IS USM"));
        QCOMPARE(QString::fromStdString(info.GetValueForKey("cid").AsString()),
                 QStringLiteral("canon-ef-24-105mm-f-4l-is-usm-canon-ef"));
        // A known body is not enough if the module is unknown, and an id without the separator
        // cannot be split. Both give an empty dictionary instead of a partly filled one.
        QVERIFY(m_list.GetModuleInfo("canon-eos-6d_no-such-module").Empty());
        QVERIFY(m_list.GetModuleInfo("no-separator").Empty());
    }

    void outOfDateComparesTheFileBesideTheDatabase()
    {
        QTemporaryDir folder;
        // A folder of its own, since the list looks for module files beside the database it has
        // loaded.
        QVERIFY(QFile::copy(QStringLiteral(LUM_CAF_DB), folder.filePath(QStringLiteral("CAFList.db"))));
        Orvo::CAFList list{std::string()};
        list.LoadDB(folder.filePath(QStringLiteral("CAFList.db")).toStdString());
        const std::string cid = "fixed-lens-canong2";
        // A module that is not there does not count as out of date; only a file in place can be.
        QVERIFY(!list.IsProfileOutOfDate(cid)); // no file
        QVERIFY(QFile::copy(QStringLiteral(LUM_MODULE_STORE "/Modules/fixed-lens-canong2.caf"),
                            folder.filePath(QStringLiteral("fixed-lens-canong2.caf"))));
        // An unchanged copy from the store has the checksum that the database gives.
        QVERIFY(!list.IsProfileOutOfDate(cid));
        QFile file(folder.filePath(QStringLiteral("fixed-lens-canong2.caf")));
        // The copy takes over the store file's permissions, which may not allow writing.
        QFile::setPermissions(file.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(file.open(QIODevice::Append));
        // A few appended bytes are enough, because the checksum covers the whole file.
        file.write("<!-- older -->");
        // Closing writes the buffered bytes out, so that the check below reads the changed file.
        file.close();
        QVERIFY(list.IsProfileOutOfDate(cid));
    }

    void unusableModuleInPlaceIsOutOfDate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("larger than any module") << QStringLiteral("huge");
    }

    void unusableModuleInPlaceIsOutOfDate()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        QVERIFY(QFile::copy(QStringLiteral(LUM_CAF_DB), folder.filePath(QStringLiteral("CAFList.db"))));
        Orvo::CAFList list{std::string()};
        list.LoadDB(folder.filePath(QStringLiteral("CAFList.db")).toStdString());
        const QString path = folder.filePath(QStringLiteral("fixed-lens-canong2.caf"));
        if (kind == QLatin1String("folder")) {
            // A folder under the module's name exists but cannot be read as a file. Unlike a
            // missing file, it has to count as out of date.
            QVERIFY(QDir().mkdir(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Makes a file of 70 MiB, 73,400,320 bytes, without writing any content.
            QVERIFY(file.resize(70 * 1024 * 1024)); // sparse
        }
        QVERIFY(list.IsProfileOutOfDate("fixed-lens-canong2"));
    }

    void unreadableDatabaseIsEmpty()
    {
        QTemporaryDir folder;
        QFile junk(folder.filePath(QStringLiteral("junk.db")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a database");
        junk.close();
        Orvo::CAFList list{std::string()};
        list.LoadDB(junk.fileName().toStdString());
        // A refused database shows as an empty version, which is how the tests below recognise a
        // refusal too.
        QCOMPARE(list.GetVersion(), std::string());
        QCOMPARE(Orvo::CAFList::ReadVersion(junk.fileName().toStdString()), std::string());
        // A file that does not exist gives the same answer as one that is not a database.
        QCOMPARE(Orvo::CAFList::ReadVersion(folder.filePath(QStringLiteral("none.db")).toStdString()),
                 std::string());
        std::vector<std::string> ids;
        // Without a database and without a photo the call has to return false, and the null Exif
        // must not be read.
        QVERIFY(!list.GetMatchingModules(nullptr, ids));
    }

    // A downloaded database whose tables are SQL run at every read (which a
    // server can make endless: a recursive view) is refused, not run.
    void tablesThatRunSqlAreRefused_data()
    {
        QTest::addColumn<QString>("replacement"); // statements replacing the shipped table "cameras"
        // The view has the names of the table's columns and a believable row, so nothing but its
        // being a view can be the reason for refusing it.
        QTest::newRow("view") << QStringLiteral(
            "CREATE VIEW cameras AS SELECT 'canon' AS makerKey, 'eos6d' AS modelKey, 'canon-eos-6d' AS id, "
            "'Canon' AS maker, 'EOS 6D' AS model, 'Canon EF' AS mount, 1.0 AS crop, 0 AS fixedLens");
        // Here `cameras` is a real table, but its id is worked out from two other columns at each
        // read. The row would give "canon-eos6d".
        QTest::newRow("computed column") << QStringLiteral(
            "CREATE TABLE cameras (makerKey TEXT, modelKey TEXT, id TEXT AS (makerKey || '-' || modelKey), "
            "maker TEXT, model TEXT, mount TEXT, crop REAL, fixedLens INTEGER);"
            "INSERT INTO cameras (makerKey, modelKey, maker, model, mount, crop, fixedLens) "
            "VALUES ('canon', 'eos6d', 'Canon', 'EOS 6D', 'Canon EF', 1.0, 0)");
        // SQLite ignores letter case in table names, so a query on cameras reads this view. A
        // check that looks only for the lower-case name would miss it.
        QTest::newRow("view named in other letter case") << QStringLiteral(
            "CREATE VIEW CAMERAS AS SELECT 'canon' AS makerKey, 'eos6d' AS modelKey, 'canon-eos-6d' AS id, "
            "'Canon' AS maker, 'EOS 6D' AS model, 'Canon EF' AS mount, 1.0 AS crop, 0 AS fixedLens");
    }

    void tablesThatRunSqlAreRefused()
    {
        QFETCH(QString, replacement);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("CAFList.db"));
        // The shipped table is dropped first, because a view cannot be created under a name
        // already taken.
        QVERIFY(editedCopy(path, QStringLiteral("DROP TABLE cameras;") + replacement));

        Orvo::CAFList list{std::string()};
        list.LoadDB(path.toStdString());
        // The table holding the version was not touched. An empty version therefore means that the
        // database was refused as a whole.
        QCOMPARE(list.GetVersion(), std::string());
        QVERIFY(list.GetModuleInfo("canon-eos-6d_canon-ef-100-200mm-f-4.5a-canon-ef").Empty());
        QCOMPARE(Orvo::CAFList::ReadVersion(path.toStdString()), std::string());
    }

    // The version read alone, as a database is checked before it is taken,
    // answers as a loaded list does: empty for a database LoadDB refuses.
    void versionReadAlone_data()
    {
        QTest::addColumn<QString>("statements"); // run on a copy of the shipped database
        QTest::addColumn<QString>("version");
        // Taken from the loaded list, so the row holds for whatever version the build put into the
        // database.
        const QString shipped = QString::fromStdString(m_list.GetVersion());
        QTest::newRow("shipped") << "" << shipped;
        // A changed version alone is no reason for refusal: the new text has to come back as it
        // is.
        QTest::newRow("other version") << "UPDATE info SET value = '1.2.3.4' WHERE key = 'version'"
                                       << "1.2.3.4";
        QTest::newRow("no version") << "DELETE FROM info"
                                    << "";
        // The version itself is still in place in this row and the next. A missing column or table
        // is enough to give an empty answer.
        QTest::newRow("module column renamed") << "ALTER TABLE modules RENAME COLUMN checksum TO sum"
                                               << "";
        QTest::newRow("mount table missing") << "DROP TABLE mountCompat"
                                             << "";
        // Mounts are read joined to their modules: each repeat of a cid
        // repeats its mounts, which a small file makes endless.
        QTest::newRow("module cid repeated")
            << "CREATE TABLE unkeyed AS SELECT * FROM modules; DROP TABLE modules;"
               "ALTER TABLE unkeyed RENAME TO modules;"
               "INSERT INTO modules SELECT * FROM modules WHERE cid = 'fixed-lens-canong2'"
            << "";
    }

    void versionReadAlone()
    {
        QFETCH(QString, statements);
        QFETCH(QString, version);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("CAFList.db"));
        QVERIFY(editedCopy(path, statements));
        Orvo::CAFList list{std::string()};
        list.LoadDB(path.toStdString());
        // Both ways of reading are held to the same expected text, so they cannot drift apart in
        // what they accept.
        QCOMPARE(QString::fromStdString(list.GetVersion()), version);
        QCOMPARE(QString::fromStdString(Orvo::CAFList::ReadVersion(path.toStdString())), version);
    }
};

LUM_TEST_GUILESS_MAIN(tst_CAFList)
#include "tst_CAFList.moc"
