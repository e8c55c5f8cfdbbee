/*
 * Checks the numbered table of engine parameter names and CEString, the handle type it is made of.
 * A handle gives the same text as std::string and as QString, and copies of it share one counted
 * record. The tests see the sharing in two ways, by the address of stdString() and by useCount(),
 * and so can tell a shared record from a second one with equal text. The last test copies one
 * handle from several threads.
 */
#include "support/TestMain.h"

#include "RiVurezaDizev/modules/correctionEngine/CETypedef.h"

#include <QThread>

#include <set>

class tst_CETypedef : public QObject
{
    Q_OBJECT
private slots:
    void tableHas279Entries()
    {
        QCOMPARE(CEParams::kCount, 279);
        // Numbers start at 1, so 0 and 280 are the nearest ones outside the table and must give
        // null.
        QVERIFY(!CEParams::entry(0));
        QVERIFY(!CEParams::entry(280));
        QCOMPARE(CEParams::entry(1)->qString(), QStringLiteral("Auto"));
        QCOMPARE(CEParams::entry(279)->qString(), QStringLiteral("DNGExport"));

        // Addresses are collected, not texts, which counts records: 279 entries less the four
        // copies listed in copiesShareTheirSourceRecord_data() make 275. Counting texts would also
        // merge entries 123 and 255, which are equal but separate.
        std::set<const std::string*> records;
        for (int number = 1; number <= CEParams::kCount; ++number) {
            const CEString* entry = CEParams::entry(number);
            QVERIFY(entry);
            QVERIFY(!entry->stdString().empty());
            QCOMPARE(entry->qString(), QString::fromStdString(entry->stdString()));
            records.insert(&entry->stdString());
        }
        QCOMPARE(int(records.size()), 275);
    }

    void namedEntries_data()
    {
        QTest::addColumn<int>("number");
        // The address travels as an integer, which a test column can hold without registering the
        // pointer type.
        QTest::addColumn<quintptr>("constant");
        QTest::addColumn<QString>("text");
        QTest::newRow("key") << 58 << quintptr(&CEParams::kKeystoningKeepOriginalSize)
                             << "KeystoningKeepOriginalSize";
        QTest::newRow("digit first") << 81 << quintptr(&CEParams::k6_Blades) << "6_Blades";
        QTest::newRow("lower-case value") << 169 << quintptr(&CEParams::kultra) << "ultra";
        QTest::newRow("value") << 170 << quintptr(&CEParams::kDeepRaw2RGB) << "DeepRaw2RGB";
        QTest::newRow("reserved word text") << 221 << quintptr(&CEParams::kdefault) << "default";
        // The trailing 2 is only in the name of the constant, not in the text. Entry 255 repeats
        // the text of 123 with a record of its own, while 273 below shares the record of 250.
        QTest::newRow("same text, own record")
            << 255 << quintptr(&CEParams::kLightingV2LocalContrastAmount2) << "LightingV2LocalContrastAmount";
        QTest::newRow("copy") << 273 << quintptr(&CEParams::kLightingMode2) << "LightingMode";
        QTest::newRow("removed key") << 276 << quintptr(&CEParams::kEngineUseCPU) << "EngineUseCPU";
    }

    void namedEntries()
    {
        QFETCH(int, number);
        QFETCH(quintptr, constant);
        QFETCH(QString, text);
        // The table must point at the named constant itself; an equal handle elsewhere would fail.
        QCOMPARE(quintptr(CEParams::entry(number)), constant);
        QCOMPARE(CEParams::entry(number)->qString(), text);
        QCOMPARE(QString::fromStdString(CEParams::entry(number)->stdString()), text);
    }

    void copiesShareTheirSourceRecord_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("copy");
        QTest::newRow("Full") << 62 << 65;
        QTest::newRow("Circular_medium") << 79 << 84;
        QTest::newRow("LightingMode") << 250 << 273;
        QTest::newRow("V3Custom") << 267 << 274;
    }

    void copiesShareTheirSourceRecord()
    {
        QFETCH(int, source);
        QFETCH(int, copy);
        QCOMPARE(&CEParams::entry(copy)->stdString(), &CEParams::entry(source)->stdString());
        // The two holders are the source and its one copy, so a handle copied from this entry and
        // kept alive anywhere would raise the count and fail the test.
        QCOMPARE(CEParams::entry(source)->useCount(), 2);
    }

    void equalTextsWithOwnRecords()
    {
        const CEString& first = *CEParams::entry(123);
        const CEString& second = *CEParams::entry(255);
        QCOMPARE(first.stdString(), second.stdString());
        QVERIFY(&first.stdString() != &second.stdString());
        QCOMPARE(first.useCount(), 1);
        QCOMPARE(second.useCount(), 1);
    }

    void deviceChoiceTexts()
    {
        QCOMPARE(CEParams::selectedDeviceId, QStringLiteral("selectedDeviceId"));
        QCOMPARE(CEParams::kUseCpuOnly, QStringLiteral("Use CPU Only"));
        QCOMPARE(CEParams::kAutoSelection, QStringLiteral("Auto selection"));
    }

    void bothTextsHoldTheSameText()
    {
        // These 12 characters take 17 bytes in UTF-8, so reading the engine text as Latin-1 would
        // show up as a longer and different string.
        const QString accented = QStringLiteral("Fotograf\u00e9 \u65e5\u672c");
        const CEString fromQt(accented);
        QCOMPARE(QByteArray::fromStdString(fromQt.stdString()), accented.toUtf8());
        const CEString fromEngine(fromQt.stdString().c_str());
        QCOMPARE(fromEngine.qString(), accented);

        // The cast picks the constructor taking a C string, for which null must mean empty. All
        // three handles are alive at once, so a count of 1 each also shows that they do not share
        // a common empty record.
        for (const CEString& empty :
             {CEString(""), CEString(static_cast<const char*>(nullptr)), CEString()}) {
            QVERIFY(empty.stdString().empty());
            QVERIFY(empty.qString().isEmpty());
            QCOMPARE(empty.useCount(), 1);
        }
    }

    void handlesShareAndReleaseTheRecord()
    {
        CEString original("NoiseActive");
        {
            CEString copy = original;
            CEString assigned("other");
            // Assignment gives up the record of "other" and joins the first one: original, copy
            // and assigned make 3.
            assigned = copy;
            QCOMPARE(original.useCount(), 3);
            // Self-assignment must neither drop the record nor count it twice.
            assigned = assigned;
            QCOMPARE(original.useCount(), 3);
        }
        QCOMPARE(original.useCount(), 1);

        // A move hands over the reference, so the count stays 1 and the source is left with 0,
        // unlike a default handle, which reports 1.
        CEString moved = std::move(original);
        QCOMPARE(moved.useCount(), 1);
        QCOMPARE(original.useCount(), 0); // NOLINT: reading a moved-from handle is defined: empty
        QVERIFY(original.stdString().empty());
        QVERIFY(original.qString().isEmpty());
        // A moved-from handle can be assigned again and then shares as usual.
        original = moved;
        QCOMPARE(moved.useCount(), 2);
    }

    void copiesFromManyThreads()
    {
        const CEString shared("OutputICCProfile");
        std::vector<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            // Each of the 20000 rounds takes two references to the shared record and drops both,
            // in four threads at once. A counter that is not atomic could lose updates and miss
            // the final count of 1.
            threads.push_back(QThread::create([&shared] {
                for (int i = 0; i < 20000; ++i) {
                    CEString copy = shared;
                    CEString other;
                    other = copy;
                }
            }));
            threads.back()->start();
        }
        for (QThread* thread : threads) {
            // The threads use the local handle by reference, so all must end before its count is
            // read and before it goes out of scope.
            QVERIFY(thread->wait());
            delete thread;
        }
        QCOMPARE(shared.useCount(), 1);
        QCOMPARE(shared.qString(), QStringLiteral("OutputICCProfile"));
    }
};

LUM_TEST_GUILESS_MAIN(tst_CETypedef)
#include "tst_CETypedef.moc"
