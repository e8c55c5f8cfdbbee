/*
 * Checks how choices among competing modules are remembered, both in memory and in the file behind
 * them. A choice is keyed by the ordered list of candidate ids and is held as an index into that
 * list, with -1 for no choice. The tests compare the file byte for byte with a separately written
 * encoder, so a mistake shared by the storage's reader and writer cannot hide. Several tests put
 * the storage in an inner block because its destruction writes the file, which may only be read
 * after that. All files but the process-wide instance's and the module file live in one temporary
 * directory, each test using its own names.
 */
#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "RiVurezaDizev/modules/caf/CAFUserDecisionsStorage.h"
#include "support/FileSizeLimit.h"
#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDataStream>
#include <QTemporaryDir>

namespace {
/// The decision file as the format defines it, written by hand.
QByteArray encode(const QList<QPair<QStringList, qint32>>& entries)
{
    // Numbers are 32-bit big-endian, and a text is its length in bytes followed by UTF-16
    // big-endian units. The key {"a", "b"} with index 0 takes 4 bytes for the entry count, 4 for
    // the key size, 6 for each id and 4 for the index, 24 in all.
    QByteArray bytes;
    auto u32 = [&](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((v >> shift) & 0xff));
    };
    u32(quint32(entries.size()));
    for (const auto& entry : entries) {
        u32(quint32(entry.first.size()));
        for (const QString& cid : entry.first) {
            u32(quint32(cid.size() * 2));
            for (const QChar c : cid) {
                bytes.append(char(c.unicode() >> 8));
                bytes.append(char(c.unicode() & 0xff));
            }
        }
        // The cast keeps the bit pattern, so -1 is written as four 0xff bytes.
        u32(quint32(entry.second));
    }
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker tells a file that cannot be opened from one that is empty, so a comparison
    // against an encoded file fails visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns void because QVERIFY leaves the function with a plain return when it fails.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

/// Remembered module choices and their file.
class tst_CAFUserDecisionsStorage : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_log.start());
        QVERIFY(m_dir.isValid());
    }

    void decisionsByIndex()
    {
        // Nothing has created this file, so the storage logs the failed open and starts without
        // entries.
        CAFUserDecisionsStorage storage(m_dir.filePath(QStringLiteral("none.dat")));
        QVERIFY(LumTest::logShows(m_log,
                                  QStringLiteral("E Unable to open CAFUserDecisionsStorage for reading: ")));
        const QStringList ab{"a", "b"};
        storage.setDecision(ab, QStringLiteral("b"));
        QCOMPARE(storage.decision(ab), QStringLiteral("b"));
        QCOMPARE(storage.decisions().value(ab), 1);
        // A name outside the key has no index, so it replaces the earlier choice with -1 and reads
        // back as an empty string.
        storage.setDecision(ab, QStringLiteral("none of them"));
        QCOMPARE(storage.decisions().value(ab), -1);
        QCOMPARE(storage.decision(ab), QString());
        QCOMPARE(storage.decision(QStringList{"b", "a"}), QString()); // order matters
        QCOMPARE(storage.decision(QStringList{"a", "b", "c"}), QString());
        storage.setDecisions({{QStringList{"x"}, QStringLiteral("x")}, {ab, QStringLiteral("a")}});
        QCOMPARE(storage.decision(QStringList{"x"}), QStringLiteral("x"));
        QCOMPARE(storage.decision(ab), QStringLiteral("a"));
    }

    void moduleFilePresence()
    {
        CAFUserDecisionsStorage storage(m_dir.filePath(QStringLiteral("presence.dat")));
        const QStringList candidates{"present-module", "absent-module"};
        storage.setDecision(candidates, QStringLiteral("present-module"));
        // A remembered choice is not enough: the chosen module's file must exist too. It is
        // created on the next line, and the answer changes without a new decision.
        QVERIFY(!storage.hasDecisionModuleFile(candidates));
        writeFile(cafModuleFilePath(QStringLiteral("present-module")), "module");
        QVERIFY(storage.hasDecisionModuleFile(candidates));
        // The file of the other candidate still exists here, so only the chosen one counts.
        storage.setDecision(candidates, QStringLiteral("absent-module"));
        QVERIFY(!storage.hasDecisionModuleFile(candidates));
        storage.setDecision(candidates, QString());
        QVERIFY(!storage.hasDecisionModuleFile(candidates));
    }

    void fileIsExactlyTheFormat()
    {
        const QString path = m_dir.filePath(QStringLiteral("exact.dat"));
        {
            CAFUserDecisionsStorage storage(path);
            storage.setDecision(QStringList{"m1", "m2"}, QStringLiteral("m2"));
        }
        QCOMPARE(readFile(path), encode({{QStringList{"m1", "m2"}, 1}}));
        {
            // This storage first loads the entry left by the block above, so its own write must
            // hold both.
            CAFUserDecisionsStorage storage(path);
            storage.setDecision(QStringList{"z"}, QString());
        }
        const QByteArray two = readFile(path);
        // The order of entries in the file is not fixed, so either one is accepted.
        QVERIFY(two == encode({{QStringList{"m1", "m2"}, 1}, {QStringList{"z"}, -1}}) ||
                two == encode({{QStringList{"z"}, -1}, {QStringList{"m1", "m2"}, 1}}));
        CAFUserDecisionsStorage reread(path);
        QCOMPARE(reread.decision(QStringList{"m1", "m2"}), QStringLiteral("m2"));
        QCOMPARE(reread.decisions().size(), 2);
    }

    // A disk that fills while the choices are saved keeps the old file.
    void fullDiskKeepsTheOldFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("full.dat"));
        const QByteArray old = encode({{QStringList{"a"}, 0}});
        writeFile(path, old);
        CAFUserDecisionsStorage storage(path);
        storage.setDecision(QStringList{"m1", "m2", "m3"}, QStringLiteral("m3"));
        {
            // The limit equals the old file's 18 bytes, while the two entries now held need 50, so
            // the write cannot complete. The block lifts the limit again before the file is
            // compared.
            const LumTest::FileSizeLimit limit(old.size());
            QVERIFY(limit.isSet());
            storage.save();
        }
        // Compared while the storage still exists, since its destruction would save again, this
        // time without the limit.
        QCOMPARE(readFile(path), old);
    }

    void handWrittenFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("decision");
        // An index that fits no candidate keeps its entry, hence the count of 1, but yields no
        // decision.
        QTest::newRow("index beyond the key") << encode({{QStringList{"a", "b"}, 5}}) << 1 << QString();
        QTest::newRow("negative index") << encode({{QStringList{"a", "b"}, -7}}) << 1 << QString();
        QTest::newRow("empty file") << QByteArray() << 0 << QString();
        // The whole encoding has 24 bytes, so 20 cut off exactly the index. The incomplete entry
        // is dropped.
        QTest::newRow("short file") << encode({{QStringList{"a", "b"}, 0}}).left(20) << 0 << QString();
        // Announces 2147483647 entries with no data behind them, and must end as an empty storage.
        QTest::newRow("absurd count") << QByteArray("\x7f\xff\xff\xff", 4) << 0 << QString();
        QTest::newRow("valid") << encode({{QStringList{"a", "b"}, 0}}) << 1 << QStringLiteral("a");
    }

    void handWrittenFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entries);
        QFETCH(QString, decision);
        const QString path = m_dir.filePath(QStringLiteral("hand.dat"));
        writeFile(path, bytes);
        CAFUserDecisionsStorage storage(path);
        QCOMPARE(storage.decisions().size(), entries);
        QCOMPARE(storage.decision(QStringList{"a", "b"}), decision);
    }

    void clearedAtStartWhenAsked()
    {
        const QString path = m_dir.filePath(QStringLiteral("clear.dat"));
        writeFile(path, encode({{QStringList{"a"}, 0}}));
        ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("clearDecisionStorageAtStart"), true);
        {
            CAFUserDecisionsStorage storage(path);
            // The file must be gone as soon as the constructor returns, before anything is saved.
            QVERIFY(!QFile::exists(path));
            QCOMPARE(storage.decisions().size(), 0);
            storage.setDecision(QStringList{"b"}, QStringLiteral("b"));
        }
        QCOMPARE(readFile(path), encode({{QStringList{"b"}, 0}}));
        {
            m_log.take();
            // The block above wrote the file again on destruction. Removing it leaves nothing to
            // clear, which is the case that gets logged.
            QFile::remove(path);
            CAFUserDecisionsStorage storage(path);
            QVERIFY(LumTest::logShows(m_log, QStringLiteral(": Cannot clear CAF decision storage file: ")));
        }
        // The setting outlives this test, and if left would make later storages drop their files
        // at start too.
        ORVO_Lumetrav1::CSettings().remove(QStringLiteral("clearDecisionStorageAtStart"));
    }

    void processWideInstanceUsesTheProgramFile()
    {
        CAFUserDecisionsStorage& storage = CAFUserDecisionsStorage::instance();
        QCOMPARE(&storage, &CAFUserDecisionsStorage::instance());
        storage.setDecision(QStringList{"p"}, QStringLiteral("p"));
        // The instance lives beyond this test, so the file is written by an explicit save instead
        // of by destruction.
        storage.save();
        QCOMPARE(readFile(ORVO_Lumetrav1::CStorageLocation::CAFUserDecisionsStorageFilePath()),
                 encode({{QStringList{"p"}, 0}}));
    }
};

LUM_TEST_GUILESS_MAIN(tst_CAFUserDecisionsStorage)
#include "tst_CAFUserDecisionsStorage.moc"
