/*
 * Checks one file item on its own: the attributes it stores, the notifications it sends, its links
 * to output files and the values it derives from them. Items are built from plain paths, many of
 * which name no existing file, since most checks need none. Tests that count notifications hand
 * the item a Receiver first, then change attributes and compare the recorded calls. Tests of links
 * join a source item to output items with setBuddy and read back the current link, the status and
 * the paths. The _data slots supply the rows for the test of the same name.
 */
#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include "support/TestMain.h"

#include <QDateTime>
#include <QFile>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {

/// Stands where the collection stands: records the notifications it gets.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Item key and attribute id of every call, in order of arrival.
    QList<QPair<QString, int>> calls;
    // Runs parallel to calls: entry i is the thread in which call i was delivered.
    QList<QThread*> threads;

public slots:
    void itemAttributeChanged(QString key, int id)
    {
        calls.append({key, id});
        threads.append(QThread::currentThread());
    }
};

// The item starts without a receiver, so a test that wants notifications has to call setReceiver
// itself. The path need not exist.
QSharedPointer<CFileItem> makeItem(const QString& path, int kind = SourceItem)
{
    return QSharedPointer<CFileItem>(new CFileItem(QFileInfo(path), kind, nullptr, nullptr));
}

// Written at `time`, and last read at `readTime` when that is given.
bool writeFile(const QString& path, const QDateTime& time, const QDateTime& readTime = QDateTime())
{
    // Returns false as soon as one step fails, so callers wrap it in QVERIFY.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
        return false;
    // Closing flushes the byte before the times are set. If it were still buffered, the later
    // write to disk would replace the modification time with the present.
    file.close();
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Without a read time the access time equals the modification time, so the file looks unread
    // since it was written. Left alone, it would hold the present moment.
    return file.setFileTime(time, QFileDevice::FileModificationTime) &&
           file.setFileTime(readTime.isValid() ? readTime : time, QFileDevice::FileAccessTime);
}

} // namespace

class tst_FileItem : public QObject
{
    Q_OBJECT

private slots:
    // When this check fails, Qt Test runs none of the other test functions, so they can rely on
    // the directory.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void constructionSetsPathAndPreset()
    {
        // The folder "sub" does not exist, so the ".." has to be resolved in the text of the path,
        // without help from the file system.
        const auto item = makeItem(m_dir.filePath(QStringLiteral("sub/../a.cr2")));
        QCOMPARE(item->sourcePath(), m_dir.filePath(QStringLiteral("a.cr2")));
        QCOMPARE(item->attribute(faPresetPath).toString(),
                 QStringLiteral("://presets/Orvo Lumetra - Auto.preset"));
        QCOMPARE(item->makerNoteProcessingKey.load(), 3);
        QVERIFY(!item->knownInCameraDatabase);
        QCOMPARE(item->currentBuddyType(), int(CFileItem::NoBuddy));
        // The key is the item's address as a decimal number. It is unique among living items, but
        // a new item may get the address of a deleted one.
        QCOMPARE(item->itemKey(), QString::number(qulonglong(quintptr(item.data()))));
        // An attribute nobody has set reads as an invalid QVariant, while the typed getters below
        // turn the same absence into 0.
        QVERIFY(!item->attribute(faIsoLevel).isValid());
        QCOMPARE(item->fileSize(), qint64(0));
        QCOMPARE(item->errorCode(), 0);
    }

    // Each row lists the values set one after another on one id, the number of notifications they
    // cause and the value left at the end.
    void notifications_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("notifications");
        QTest::addColumn<QVariant>("stored");
        // The second 100 equals the stored value, so it sends nothing: two calls, one
        // notification.
        QTest::newRow("same value twice")
            << int(faIsoLevel) << QVariantList{100u, 100u} << 1 << QVariant(100u);
        QTest::newRow("changed value") << int(faIsoLevel) << QVariantList{100u, 200u} << 2 << QVariant(200u);
        QTest::newRow("invalid on absent id")
            << int(faIsoLevel) << QVariantList{QVariant()} << 0 << QVariant();
        // Setting 100 is one change and taking it away with an invalid value is another, which
        // makes two.
        QTest::newRow("invalid removes")
            << int(faIsoLevel) << QVariantList{100u, QVariant()} << 2 << QVariant();
        // The sequence is 1, 1, invalid: the first is a change, the repeat is not, the invalid
        // value is one again, so two notifications.
        for (int id : {int(faSourcePath), int(faProcessingStatus), int(faProcessedFromBuddy)})
            QTest::addRow("guarded %d: invalid replaces", id)
                << id << QVariantList{1, 1, QVariant()} << 2 << QVariant();
    }

    void notifications()
    {
        QFETCH(int, id);
        QFETCH(QVariantList, values);
        const auto item = makeItem(m_dir.filePath(QStringLiteral("n.cr2")));
        // Clears what the constructor may have stored under this id, such as the source path, so
        // that every row starts from an absent value.
        item->setAttribute(id, QVariant(), false);

        // Before the item has a receiver the value is stored, nothing is sent.
        Receiver receiver;
        item->setAttribute(faBaseName, QStringLiteral("n"), true);
        item->setReceiver(&receiver);
        for (const QVariant& value : values)
            item->setAttribute(id, value, true);
        QTEST(receiver.calls.size(), "notifications");
        // A notification carries the key of the sending item and the changed id, but not the new
        // value. The receiver has to read that from the item.
        for (const auto& call : qAsConst(receiver.calls))
            QCOMPARE(call, qMakePair(item->itemKey(), id));
        QTEST(item->attribute(id), "stored");
        QCOMPARE(item->attribute(faBaseName).toString(), QStringLiteral("n"));
    }

    // An attribute changed in another thread must reach the receiver in the receiver's own thread,
    // through its event loop.
    void notificationFromWorkerIsQueued()
    {
        const auto item = makeItem(m_dir.filePath(QStringLiteral("w.cr2")));
        Receiver receiver;
        item->setReceiver(&receiver);
        // The lambda holds the item by reference, which works because the test waits for the
        // thread before the item goes out of scope.
        QThread* worker = QThread::create([&item] {
            item->setProcessingStatus(ItemProcessing);
            item->setAttribute(faProcessingProgress, 0.5, true);
        });
        worker->start();
        // wait() blocks this thread without running its event loop, so the two calls stay in the
        // queue and the list is still empty at the check below.
        QVERIFY(worker->wait(10000));
        delete worker;
        QVERIFY(receiver.calls.isEmpty());
        // QTRY_COMPARE runs the event loop while it waits, and that delivers the queued calls. Qt
        // keeps the order in which they were posted: status, then progress.
        QTRY_COMPARE(receiver.calls.size(), 2);
        QCOMPARE(receiver.calls.at(0).second, int(faProcessingStatus));
        QCOMPARE(receiver.calls.at(1).second, int(faProcessingProgress));
        QCOMPARE(receiver.threads.at(0), QThread::currentThread());
    }

    void errorCode_data()
    {
        // The column "stored" tells whether the code stays in the item as an attribute. Codes 0
        // and 7 leave none behind.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("stored");
        QTest::newRow("success") << 0 << false;
        QTest::newRow("cancelled") << 7 << false;
        QTest::newRow("processing error") << 6 << true;
    }

    void errorCode()
    {
        QFETCH(int, code);
        const auto item = makeItem(m_dir.filePath(QStringLiteral("e.cr2")));
        Receiver receiver;
        item->setReceiver(&receiver);
        // Puts an earlier error in place, so that the next call has something to remove or
        // replace.
        item->setErrorCode(3);
        item->setErrorCode(code);
        QTEST(item->attribute(faErrorCode).isValid(), "stored");
        // A cancelled run (7) reads back as 0, the same as success, because the getter returns 0
        // when the attribute is absent.
        QCOMPARE(item->errorCode(), code == 6 ? 6 : 0);
        // One notification for storing 3, and one for its removal or its replacement by 6.
        QCOMPARE(receiver.calls.size(), 2);
    }

    // The effective status combines three inputs: the item's own status, the flag that its result
    // comes from a linked output, and whether such an output is linked.
    void effectiveStatus_data()
    {
        QTest::addColumn<QVariant>("fromBuddy");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withBuddy");
        QTest::addColumn<int>("effective");
        QTest::addColumn<bool>("processedPathIsBuddy");
        // The flag together with a live link lifts the own status 0 to 2.
        QTest::newRow("from buddy, idle") << QVariant(true) << 0 << true << 2 << true;
        // A running item keeps its own status 1 in spite of the flag, yet its processed path is
        // still that of the linked output.
        QTest::newRow("from buddy, running") << QVariant(true) << 1 << true << 1 << true;
        // The flag alone has no effect: without a linked output the status stays 0 and the path is
        // empty.
        QTest::newRow("from buddy without buddy") << QVariant(true) << 0 << false << 0 << false;
        // The link alone has no effect either: without the flag the linked output does not count
        // as the processed path.
        QTest::newRow("own status") << QVariant() << 0 << true << 0 << false;
    }

    void effectiveStatus()
    {
        QFETCH(QVariant, fromBuddy);
        QFETCH(int, status);
        QFETCH(bool, withBuddy);
        const auto source = makeItem(m_dir.filePath(QStringLiteral("s.cr2")));
        const auto output = makeItem(m_dir.filePath(QStringLiteral("Orvo/s.dng")), ProcessedOutputItem);
        source->setAttribute(faProcessedFromBuddy, fromBuddy, false);
        source->setAttribute(faProcessingStatus, status, false);
        if (withBuddy)
            source->setBuddy(CFileItem::ProcessedDngBuddy, output, false);
        QTEST(source->processingStatus(), "effective");
        QFETCH(bool, processedPathIsBuddy);
        QCOMPARE(source->processedFilePath(), processedPathIsBuddy ? output->sourcePath() : QString());
        QCOMPARE(output->processedFilePath(), QString());
        QCOMPARE(output->processingProgress(), 0.0);
    }

    void buddyChoiceByChangeTime_data()
    {
        // Ages are seconds before the reference time in the test, so the smaller number is the
        // newer file.
        QTest::addColumn<qint64>("dngAge");
        QTest::addColumn<qint64>("jpegAge");
        QTest::addColumn<qint64>("jpegReadAge"); // -1: not read since written
        QTest::addColumn<int>("current");
        QTest::newRow("newer output wins")
            << qint64(100) << qint64(50) << qint64(-1) << int(CFileItem::ProcessedJpegBuddy);
        QTest::newRow("older output stays out")
            << qint64(50) << qint64(100) << qint64(-1) << int(CFileItem::ProcessedDngBuddy);
        // Both files are 70 seconds old. The JPEG is set second, so an equal time is enough to
        // take over the current link.
        QTest::newRow("tie: the later set wins")
            << qint64(70) << qint64(70) << qint64(-1) << int(CFileItem::ProcessedJpegBuddy);
        // Opening an older output in a viewer does not make it the photo's result.
        QTest::newRow("older output read since")
            << qint64(50) << qint64(100) << qint64(0) << int(CFileItem::ProcessedDngBuddy);
    }

    void buddyChoiceByChangeTime()
    {
        QFETCH(qint64, dngAge);
        QFETCH(qint64, jpegAge);
        QFETCH(qint64, jpegReadAge);
        // Lies an hour ahead, so with ages up to 100 seconds the stamps fall 3500 to 3600 seconds
        // after the clock, later than the moment the files are really made.
        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(3600);
        // The rows share one directory, so the row's tag in the name gives each its own pair of
        // files.
        const QString dngPath = m_dir.filePath(QStringLiteral("%1_t.dng").arg(QTest::currentDataTag()));
        const QString jpegPath = m_dir.filePath(QStringLiteral("%1_t.jpg").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(dngPath, now.addSecs(-dngAge)));
        QVERIFY(writeFile(jpegPath, now.addSecs(-jpegAge),
                          jpegReadAge < 0 ? QDateTime() : now.addSecs(-jpegReadAge)));

        const auto source = makeItem(m_dir.filePath(QStringLiteral("t.cr2")));
        const auto dng = makeItem(dngPath, ProcessedOutputItem);
        const auto jpeg = makeItem(jpegPath, ProcessedOutputItem);
        Receiver receiver;
        source->setReceiver(&receiver);
        // The DNG goes first and becomes current for lack of a rival. The JPEG then has to match
        // or beat its change time.
        source->setBuddy(CFileItem::ProcessedDngBuddy, dng, true);
        source->setBuddy(CFileItem::ProcessedJpegBuddy, jpeg, true);
        QTEST(source->currentBuddyType(), "current");
        // The first link always notifies. The second does so only if it becomes current, hence 2
        // calls when the JPEG wins and 1 when it stays out.
        const int buddyNotifications = source->currentBuddyType() == CFileItem::ProcessedJpegBuddy ? 2 : 1;
        QCOMPARE(receiver.calls.size(), buddyNotifications);
        QCOMPARE(receiver.calls.last().second, int(faBuddyChanged));
    }

    void removingLinks()
    {
        const auto source = makeItem(m_dir.filePath(QStringLiteral("r.cr2")));
        const auto dng = makeItem(m_dir.filePath(QStringLiteral("r.dng")), ProcessedOutputItem);
        const auto jpeg = makeItem(m_dir.filePath(QStringLiteral("r.jpg")), ProcessedOutputItem);
        // Files that do not exist: both change times are equal, the later wins.
        source->setBuddy(CFileItem::ProcessedJpegBuddy, jpeg, false);
        source->setBuddy(CFileItem::ProcessedDngBuddy, dng, false);
        QCOMPARE(source->currentBuddyType(), int(CFileItem::ProcessedDngBuddy));

        // Removing the JPEG link leaves the DNG current.
        source->setBuddy(CFileItem::ProcessedJpegBuddy, QWeakPointer<CFileItem>(), false);
        QCOMPARE(source->currentBuddyType(), int(CFileItem::ProcessedDngBuddy));
        // Linked again, the JPEG wins the tie as the later one. That sets up the next step, which
        // removes a link while it is current.
        source->setBuddy(CFileItem::ProcessedJpegBuddy, jpeg, false);
        QCOMPARE(source->currentBuddyType(), int(CFileItem::ProcessedJpegBuddy));

        // Removing the current link makes the remaining one current.
        source->setBuddy(CFileItem::ProcessedJpegBuddy, QWeakPointer<CFileItem>(), false);
        QCOMPARE(source->currentBuddyType(), int(CFileItem::ProcessedDngBuddy));
        QCOMPARE(source->buddyFilePath(), dng->sourcePath());
        // In spite of its name, hasBuddy returns a pointer to the current linked item, not a bool.
        QCOMPARE(source->hasBuddy(), dng.data());

        source->clearBuddies(false);
        QCOMPARE(source->currentBuddyType(), int(CFileItem::NoBuddy));
        QVERIFY(!source->hasCurrentBuddy());
        // Clearing takes out the entries themselves, not just the choice of the current one.
        QVERIFY(!source->hasBuddyEntry(CFileItem::ProcessedDngBuddy));
    }

    // An output made again under another name replaces the older one, which
    // stays linked to its photo until either goes.
    void retiredOutputStaysListed()
    {
        using Items = QList<QSharedPointer<CFileItem>>;
        const auto source = makeItem(m_dir.filePath(QStringLiteral("t.cr2")));
        const auto older = makeItem(m_dir.filePath(QStringLiteral("t.dng")), ProcessedOutputItem);
        const auto newer = makeItem(m_dir.filePath(QStringLiteral("t_1.dng")), ProcessedOutputItem);
        source->setBuddy(CFileItem::ProcessedDngBuddy, older, false);
        // Retiring frees the entry for a new output, but the item keeps the old one in its list of
        // live buddies.
        source->retireBuddy(CFileItem::ProcessedDngBuddy);
        QVERIFY(!source->hasBuddyEntry(CFileItem::ProcessedDngBuddy));
        source->setBuddy(CFileItem::ProcessedDngBuddy, newer, false);
        QCOMPARE(source->currentBuddy(), newer);
        // The linked output comes first, the retired one after it.
        QCOMPARE(source->liveBuddies(), (Items{newer, older}));

        source->dropBuddy(older.data(), false);
        QCOMPARE(source->liveBuddies(), Items{newer});
        source->retireBuddy(CFileItem::ProcessedDngBuddy);
        // Retiring the current output without a successor leaves it listed, while the photo has no
        // current buddy any more.
        QCOMPARE(source->liveBuddies(), Items{newer});
        QVERIFY(!source->hasCurrentBuddy());
        source->clearBuddies(false);
        // The test still holds both outputs, so the list is empty because of clearBuddies and not
        // because the items died.
        QVERIFY(source->liveBuddies().isEmpty());
    }

    void deadCurrentBuddyCountsAsOlder()
    {
        const auto source = makeItem(m_dir.filePath(QStringLiteral("d.cr2")));
        const QString jpegPath = m_dir.filePath(QStringLiteral("d.jpg"));
        // Ten years old, so the JPEG cannot win below merely by being recent.
        QVERIFY(writeFile(jpegPath, QDateTime::currentDateTimeUtc().addYears(-10)));
        {
            // The link does not keep its item alive: the DNG item dies at the end of this block,
            // and the source is left with a link to nothing.
            const auto dng = makeItem(m_dir.filePath(QStringLiteral("d.dng")), ProcessedOutputItem);
            source->setBuddy(CFileItem::ProcessedDngBuddy, dng, false);
        }
        QVERIFY(!source->hasCurrentBuddy());
        QVERIFY(!source->hasBuddy());
        const auto jpeg = makeItem(jpegPath, ProcessedOutputItem);
        source->setBuddy(CFileItem::ProcessedJpegBuddy, jpeg, false);
        QCOMPARE(source->currentBuddyType(), int(CFileItem::ProcessedJpegBuddy));
        QCOMPARE(source->currentBuddy(), jpeg);
    }

    void relatedFiles()
    {
        const QString ownPath = m_dir.filePath(QStringLiteral("rel.cr2"));
        const QString outputPath = m_dir.filePath(QStringLiteral("rel.jpg"));
        QVERIFY(writeFile(ownPath, QDateTime::currentDateTimeUtc()));
        const auto source = makeItem(ownPath);
        // The argument tells whether the item's own file counts. Without it and without links
        // there is nothing to list, and the first existing file is an empty QFileInfo.
        QVERIFY(source->relatedFilePaths(false).isEmpty());
        QVERIFY(source->firstExistingFile(false).filePath().isEmpty());
        QCOMPARE(source->firstExistingFile(true).absoluteFilePath(), ownPath);

        const auto output = makeItem(outputPath, ProcessedOutputItem);
        source->setBuddy(CFileItem::ProcessedJpegBuddy, output, false);
        source->setAttribute(faProcessedFromBuddy, true, false);
        // The output appears twice, as the processed path because of the flag and as the linked
        // buddy. Duplicates stay in the list, and the own file comes last.
        QCOMPARE(source->relatedFilePaths(true), QStringList({outputPath, outputPath, ownPath}));
        // setBuddy links in one direction: the output does not know its source here.
        QCOMPARE(output->relatedFilePaths(true), QStringList{outputPath});
        // The output's file does not exist yet: the own file is shown.
        QCOMPARE(source->firstExistingFile(true).absoluteFilePath(), ownPath);
        QVERIFY(writeFile(outputPath, QDateTime::currentDateTimeUtc()));
        // The same items now give another answer, so existence is checked at the time of the call.
        QCOMPARE(source->firstExistingFile(true).absoluteFilePath(), outputPath);

        source->setAttribute(faFileSize, qint64(10), false);
        output->setAttribute(faFileSize, qint64(4), false);
        // The own size comes first, then that of the linked output.
        QCOMPARE(source->fileSizes(), (QList<qlonglong>{10, 4}));
        output->setAttribute(faProcessingProgress, 0.5, false);
        source->setAttribute(faProcessingProgress, 0.7, false);
        // Clearing the source's progress reaches the linked output too.
        source->clearProcessingProgress(true);
        QVERIFY(!source->attribute(faProcessingProgress).isValid());
        QVERIFY(!output->attribute(faProcessingProgress).isValid());
    }

    void sizesAndModules()
    {
        const auto item = makeItem(m_dir.filePath(QStringLiteral("m.cr2")));
        item->setAttribute(faImageSize, QSize(4000, 3000), false);
        // 4000 x 3000 is 12,000,000 pixels, which gives 12.0.
        QCOMPARE(item->megapixels(), 12.0);
        // Three states are kept apart: no value yet, an empty string after an empty name was set,
        // and a full path.
        QVERIFY(!item->cafModuleFile.has_value());
        item->setCafModule(QString());
        QCOMPARE(item->cafModuleFile, std::optional<QString>(QString()));
        item->setCafModule(QStringLiteral("lens42"));
        QCOMPARE(*item->cafModuleFile, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                           QStringLiteral("/Lumetrav1/caf/lens42.caf"));
    }

    void counting()
    {
        const auto source = makeItem(m_dir.filePath(QStringLiteral("c1.cr2")));
        const auto linked = makeItem(m_dir.filePath(QStringLiteral("c2.cr2")));
        const auto output = makeItem(m_dir.filePath(QStringLiteral("c2.jpg")), ProcessedOutputItem);
        linked->setBuddy(CFileItem::ProcessedJpegBuddy, output, false);
        linked->setAttribute(faProcessingStatus, ItemProcessed, false);
        // Four entries, one of them null. Null entries are skipped, so the counts below add up to
        // 3.
        const QList<CAbstractFileItemPtr> items{source, CAbstractFileItemPtr(), linked, output};
        // Starting at -1 shows that the function writes all three results and does not merely
        // leave a zero in place.
        int outputs = -1, without = -1, with = -1;
        QCOMPARE(countFileItemKinds(items, &outputs, &without, &with), 3);
        QCOMPARE(outputs, 1);
        QCOMPARE(without, 1);
        QCOMPARE(with, 1);
        // The caller may pass null for results it does not need; the total stays the same.
        QCOMPARE(countFileItemKinds(items, nullptr, nullptr, nullptr), 3);
        // One processed item, the linked source, out of three that are not null.
        QCOMPARE(countProcessedItems(items), qMakePair(1, 3));
        QVERIFY(!sourceFileExists(CAbstractFileItemPtr()));
        QVERIFY(!sourceFileExists(source));
    }

private:
    // One directory serves the whole run. A test that writes files, or relies on a missing one,
    // needs names that no other test writes.
    QTemporaryDir m_dir;
};

LUM_TEST_GUILESS_MAIN(tst_FileItem)
#include "tst_FileItem.moc"
