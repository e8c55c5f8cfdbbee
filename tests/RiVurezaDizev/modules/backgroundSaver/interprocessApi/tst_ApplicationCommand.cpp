/*
 * Checks that application commands survive the trip to their wire form and back. A typed command
 * is turned into a protocol command, serialized and deserialized; then createCommand() picks the
 * C++ class by the command's id, and the getters are compared with what was sent. The remaining
 * tests hand bare protocol commands straight to the factory or a constructor, to cover unknown
 * ids, absent values and an id that does not fit the class. Complaints are counted through the
 * log, so a watch is created ahead of the code whose lines matter.
 */
#include "support/TestMain.h"

#include "IpcTestSupport.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ApplicationCommand.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"

#include <memory>

using namespace ApplicationCommand;

namespace {

// Goes through the serialized bytes instead of handing the protocol command over directly, so the
// getters are tested on what a receiver can decode. The result is null when the bytes are refused.
ProtocolCommandPtr received(const CApplicationCommand& sent)
{
    return IPC::CJSonProtocolCommand::deserialize(sent.protocolCommand()->serialize());
}

ProtocolCommandPtr named(const QString& id)
{
    return QSharedPointer<IPC::CJSonProtocolCommand>::create(id, 0);
}

template <typename T>
bool builds(const QString& id)
{
    std::unique_ptr<CApplicationCommand> command(createCommand(named(id)));
    // A null command casts to null and ends the expression here, before id() is called on it.
    return dynamic_cast<T*>(command.get()) && command->id() == id;
}

} // namespace

class tst_ApplicationCommand : public QObject
{
    Q_OBJECT
private slots:
    void factoryBuildsEveryKind()
    {
        IpcTest::LogWatch log;
        QVERIFY(builds<CFileProcessCommand>("CFileProcessCommand"));
        QVERIFY(builds<CBatchCommand>("CBatchCommand"));
        QVERIFY(builds<CSaveApprovedCommand>("CSaveApprovedCommand"));
        QVERIFY(builds<CProcessingProgressCommand>("CProcessingProgressCommand"));
        QVERIFY(builds<CFileProcessingStartedCommand>("CFileProcessingStartedCommand"));
        QVERIFY(builds<CFileProcessingFinishedCommand>("CFileProcessingFinishedCommand"));
        QVERIFY(builds<CCancelPendingTasksCommand>("CCancelPendingTasksCommand"));
        QVERIFY(builds<CQuitCommand>("CQuitCommand"));
        QVERIFY(builds<CCrashCommand>("CCrashCommand"));
        // None of these commands holds a value, so building one must not complain about what is
        // absent; that is left to the getters.
        QCOMPARE(log.lines(), QStringList());
    }

    void factoryRefusesUnknownIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("assertions");
        QTest::newRow("null command") << QString() << 0;
        QTest::newRow("unknown") << "CRenameCommand" << 1;
        QTest::newRow("other case") << "cquitcommand" << 1;
    }

    void factoryRefusesUnknownIds()
    {
        QFETCH(QString, id);
        QFETCH(int, assertions);
        IpcTest::LogWatch log;
        // An empty id stands for a null pointer here, which must be refused without an assertion,
        // unlike an id that is present but unknown.
        QVERIFY(!createCommand(id.isEmpty() ? ProtocolCommandPtr() : named(id)));
        QCOMPARE(log.count("ASSERT in ApplicationCommand.cpp"), assertions);
    }

    void fileProcessCommandCarriesItsValues()
    {
        const QVariantMap exif{{"Artist", "Ann"}, {"Rating", 4}};
        const CFileProcessCommand sent("/in/a.nef", "/out", "Settings = { Mode = 2 }", exif, 24.3, 90, 100,
                                       "/caf/x.caf", 3);
        const ProtocolCommandPtr protocol = received(sent);
        QVERIFY(protocol);
        QCOMPARE(protocol->name(), QStringLiteral("CFileProcessCommand"));
        QCOMPARE(protocol->keys().size(), 9);

        // The EXIF map is a data stream, greatest key first, and travels
        // type-tagged because it starts with a zero byte.
        const QByteArray exifStream = QByteArray::fromHex("00000002"
                                                          "0000000c" "0052006100740069006e0067" // "Rating"
                                                          "00000002" "00" "00000004"             // int 4
                                                          "0000000c" "004100720074006900730074"   // "Artist"
                                                          "0000000a" "00" "00000006" "0041006e006e"); // "Ann"
        // value() has already decoded the bytes, so they are encoded again to see the tag: element
        // 0 is the Qt meta type id, and 12 is QByteArray.
        QCOMPARE(IPC::variantToJson(protocol->value("CustomExifParams")).toArray().at(0).toInt(), 12);
        QCOMPARE(protocol->value("CustomExifParams").toByteArray().toHex(), exifStream.toHex());

        std::unique_ptr<CApplicationCommand> command(createCommand(protocol));
        auto* file = dynamic_cast<CFileProcessCommand*>(command.get());
        QVERIFY(file);
        QCOMPARE(file->inputFileName(), QStringLiteral("/in/a.nef"));
        QCOMPARE(file->outputDirName(), QStringLiteral("/out"));
        QCOMPARE(file->dictionary(), QStringLiteral("Settings = { Mode = 2 }"));
        QCOMPARE(file->customExifParams(), exif);
        QCOMPARE(file->fileMpx(), 24.3);
        QCOMPARE(file->jpegQuality(), 90);
        QCOMPARE(file->tiffQuality(), 100);
        QCOMPARE(file->cafFileName(), QStringLiteral("/caf/x.caf"));
        QCOMPARE(file->outputFileFormat(), 3);
    }

    void emptyPresetAndExifMap()
    {
        const CFileProcessCommand sent("/in/a.nef", "/out", QString(), QVariantMap(), 12.0, 80, 0, QString(), 0);
        const ProtocolCommandPtr protocol = received(sent);
        // An empty preset still sends its key, while an empty EXIF map sends none, so a receiver
        // must expect that key to be absent.
        QVERIFY(protocol->hasValue("Dictionary"));
        QCOMPARE(protocol->value("Dictionary"), QVariant(QString("")));
        QVERIFY(!protocol->hasValue("CustomExifParams"));
    }

    void reportsReadBack()
    {
        IpcTest::LogWatch log;
        // All five numbers differ, so two swapped fields cannot pass unnoticed.
        std::unique_ptr<CApplicationCommand> progress(
            createCommand(received(CProcessingProgressCommand(42.5, 3, 10, 60.2, 200.0))));
        auto* p = dynamic_cast<CProcessingProgressCommand*>(progress.get());
        QVERIFY(p);
        QCOMPARE(p->progressValue(), 42.5);
        QCOMPARE(p->processedCount(), 3);
        QCOMPARE(p->totalCount(), 10);
        QCOMPARE(p->processedMpx(), 60.2);
        QCOMPARE(p->totalMpx(), 200.0);

        std::unique_ptr<CApplicationCommand> finished(createCommand(received(CFileProcessingFinishedCommand(
            "/in/a.nef", "/out/a.dng", int(ImageSaveResult::DestinationWriteProtected)))));
        auto* f = dynamic_cast<CFileProcessingFinishedCommand*>(finished.get());
        QVERIFY(f);
        QCOMPARE(f->outputFileName(), QStringLiteral("/out/a.dng"));
        // The enumerator went in by name and is compared with its number, because the number is
        // what travels: renumbering ImageSaveResult would change the meaning of reports on the
        // wire.
        QCOMPARE(f->errorCode(), 4);
        QCOMPARE(log.lines(), QStringList());
    }

    void finishedReportWithoutCodeReadsAsSuccess()
    {
        const ProtocolCommandPtr protocol = named("CFileProcessingFinishedCommand");
        protocol->setValue("InputFileName", "/in/a.nef");
        IpcTest::LogWatch log;
        const CFileProcessingFinishedCommand finished(protocol);
        QCOMPARE(finished.inputFileName(), QStringLiteral("/in/a.nef"));
        QCOMPARE(finished.errorCode(), int(ImageSaveResult::Success));
        // The one assertion comes from reading the absent code; the file name is there and reads
        // silently.
        QCOMPARE(log.count("ASSERT in ApplicationCommand.cpp"), 1);
    }

    void mismatchedIdIsLogged()
    {
        IpcTest::LogWatch log;
        // The object is still built around the foreign id; the mismatch is told through one
        // assertion in the log.
        const CQuitCommand quit(named("CCrashCommand"));
        QCOMPARE(log.count("ASSERT in ApplicationCommand.cpp"), 1);
    }
};

LUM_TEST_GUILESS_MAIN(tst_ApplicationCommand)
#include "tst_ApplicationCommand.moc"
