/*
 * Checks that failed files are collected by result code, that a path is cut down to its file name,
 * and that each result code gives the right text. Each collection test builds its own
 * ErrorCollection, so the one piece of state shared between tests is m_log, which initTestCase
 * starts before the others run. A test that looks for a logged assertion calls take() just before
 * the step it checks, so that earlier log lines don't count.
 */
#include "modules/qvStandalone/commonUiControls/errorCollection.h"

#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTranslator>

namespace {

/// Translates every text of one context to a marker, so a test sees which
/// texts go through translation.
class MarkingTranslator : public QTranslator
{
public:
    // A null QString tells Qt that this translator has no entry, and Qt then falls back to the
    // source text. Texts of contexts other than QObject therefore come out unmarked.
    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override
    {
        return QLatin1String(context) == QLatin1String("QObject") ? QStringLiteral("[tr] ") + sourceText
                                                                  : QString();
    }
    // A QTranslator without a loaded file reports itself empty, and installTranslator() then
    // returns false without announcing a language change.
    bool isEmpty() const override { return false; }
};

} // namespace

class tst_ErrorCollection : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;

private slots:
    void initTestCase()
    {
        QVERIFY(m_log.start());
        // QSignalSpy keeps signal arguments as QVariants, so the enum is registered by name before
        // the first spy is built.
        qRegisterMetaType<ImageSaveResult>("ImageSaveResult");
    }

    void recordsAndAnnouncesErrors()
    {
        ErrorCollection errors;
        QSignalSpy added(&errors, &ErrorCollection::errorWasAdded);
        // The receiver already sees the entry when the signal arrives.
        int countSeen = -1;
        // Sender and receiver live in the same thread, so the lambda runs inside add(). A
        // countSeen still at -1 would mean it never ran.
        connect(&errors, &ErrorCollection::errorWasAdded, this, [&] { countSeen = errors.count(); });

        QVERIFY(!errors.hasErrors());
        QVERIFY(errors.add(ImageSaveResult::ProcessingError, "a.nef"));
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.hasErrors());
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().at(0).value<ImageSaveResult>(), ImageSaveResult::ProcessingError);
        QCOMPARE(added.first().at(1).toString(), QStringLiteral("a.nef"));
        QCOMPARE(countSeen, 1);
    }

    void cancelledFilesNeverCount()
    {
        ErrorCollection errors;
        QSignalSpy added(&errors, &ErrorCollection::errorWasAdded);
        QVERIFY(!errors.add(ImageSaveResult::Canceled, "a.nef"));
        // Once a name is recorded as cancelled, a later error for that same name is refused: add()
        // returns false and no signal goes out.
        QVERIFY(!errors.add(ImageSaveResult::ProcessingError, "a.nef"));
        QCOMPARE(errors.count(), 0);
        QVERIFY(!errors.hasErrors());
        QCOMPARE(added.size(), 0);
        QCOMPARE(errors.cancelled(), QList<ErrorFile>{"a.nef"});
        // The comparison is case-sensitive.
        QVERIFY(errors.add(ImageSaveResult::ProcessingError, "A.NEF"));
        QCOMPARE(errors.count(), 1);
    }

    // Codes come in ascending order and, within a code, the latest addition comes first. A file
    // added twice stays twice, so count() gives 4 for three different names.
    void errorsWalkInCodeOrderNewestFirst()
    {
        ErrorCollection errors;
        QVERIFY(errors.add(ImageSaveResult::NoSpaceLeft, "first.nef"));
        QVERIFY(errors.add(ImageSaveResult::InputNotFound, "gone.nef"));
        QVERIFY(errors.add(ImageSaveResult::NoSpaceLeft, "second.nef"));
        QVERIFY(errors.add(ImageSaveResult::NoSpaceLeft, "second.nef"));
        QList<QPair<int, QString>> walked;
        for (auto it = errors.errors().cbegin(); it != errors.errors().cend(); ++it)
            walked << qMakePair(int(it.key()), it.value());
        QCOMPARE(walked, (QList<QPair<int, QString>>{
                             {1, "gone.nef"}, {3, "second.nef"}, {3, "second.nef"}, {3, "first.nef"}}));
        QCOMPARE(errors.files(ImageSaveResult::NoSpaceLeft),
                 (QList<ErrorFile>{"second.nef", "second.nef", "first.nef"}));
        QCOMPARE(errors.count(), 4);
    }

    // Success is no error, yet add() still records it and returns true; the logged assertion is
    // the only sign of the misuse.
    void successIsRecordedAfterAnAssertion()
    {
        ErrorCollection errors;
        m_log.take();
        QVERIFY(errors.add(ImageSaveResult::Success, "odd.nef"));
        QVERIFY(LumTest::logShows(m_log, "ASSERT in commonUiControls/errorCollection"));
        QCOMPARE(errors.count(), 1);
    }

    void errorFileIsTheFileName()
    {
        QCOMPARE(errorFileFromPath("C:/photos/x/IMG_1.CR2"), QStringLiteral("IMG_1.CR2"));
        QCOMPARE(errorFileFromPath("/home/u/shoot/DSC_0001.NEF"), QStringLiteral("DSC_0001.NEF"));
    }

    // An empty text marks a code without a description, for which resultTexts() also expects an
    // assertion. Code 7 has a text that stays untranslated.
    void resultTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("translated");
        QTest::newRow("1") << 1 << "the input image could not be found." << true;
        QTest::newRow("2") << 2 << "a file with the same name already exists in the destination folder."
                           << true;
        QTest::newRow("3") << 3 << "there's no more space on the destination drive." << true;
        QTest::newRow("4") << 4 << "the destination folder is write protected." << true;
        QTest::newRow("5") << 5 << "the destination folder couldn't be found." << true;
        QTest::newRow("6") << 6 << "a processing error occurred." << true;
        QTest::newRow("7") << 7 << "the operation was canceled." << false;
        QTest::newRow("9") << 9 << "your Orvo KESTREL is unavailable." << true;
        QTest::newRow("10") << 10 << "the destination folder couldn't be created." << true;
        QTest::newRow("0") << 0 << QString() << false;
        QTest::newRow("8") << 8 << QString() << false;
        QTest::newRow("42") << 42 << QString() << false;
    }

    void resultTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, translated);

        m_log.take();
        QCOMPARE(imageSaveResultDescription(ImageSaveResult(code)), text);
        // The assertion must appear exactly when the code has no text: for 0, 8 and 42, and for no
        // other row.
        QCOMPARE(LumTest::logShows(m_log, "ASSERT in"), text.isEmpty());

        MarkingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        const QString shown = imageSaveResultDescription(ImageSaveResult(code));
        // QCOMPARE leaves the function on failure, so the translator is removed before the
        // comparison.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(shown, translated ? QStringLiteral("[tr] ") + text : text);
    }
};

LUM_TEST_GUILESS_MAIN(tst_ErrorCollection)
#include "tst_ErrorCollection.moc"
