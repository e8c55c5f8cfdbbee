/*
 * Drives a ProgressLine through the calls a batch makes and reads back its texts, progress, error
 * link, cancel cell and stripes. Each test gets its line from makeLine(), as the child of a
 * QWidget on the stack that deletes it at the end. Where progress matters, start() comes first,
 * setValues() follows as files are processed, and finish() comes last, with onImageError()
 * reporting failed files in between. The shown progress runs after its target over time, so tests
 * usually wait for it, while target and file counts are read at once.
 */
#include "modules/qvStandalone/commonUiControls/ImageSaveErrorPopup.h"
#include "modules/qvStandalone/commonUiControls/ProgressLine.h"

#include "support/TestMain.h"

#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
/// One call on the line: values (processed, total, percent), a finish, or a failed file.
struct Call
{
    // The three numbers count only when both flags below are false; label() looks at finish first,
    // then at error.
    int processed;
    int total;
    double percent;
    bool finish = false;
    bool error = false;
};

Call finishCall()
{
    return {0, 0, 0, true};
}

Call errorCall()
{
    return {0, 0, 0, false, true};
}

// The parent owns the line, so the returned pointer is valid only as long as the parent lives. The
// first name is used while the batch runs, the second once it is finished.
ProgressLine* makeLine(QWidget& parent)
{
    auto* line = new ProgressLine(0, &parent);
    line->setOperationNames(QStringLiteral("Optimizing"), QStringLiteral("Optimized"));
    line->retranslate();
    return line;
}
} // namespace
// Lets a list of calls be a column of test data. The macro specialises a Qt template and so has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Call>)

class tst_ProgressLine : public QObject
{
    Q_OBJECT
private slots:
    void label_data();
    void label();
    void neverGoesBack();
    void tooManyFilesChangesNothing();
    void finishRunsOnToTheEndOnce();
    void endsARoundingStepShortOfTheEnd();
    void errorLinkTexts_data();
    void errorLinkTexts();
    void errorLinkHoverAndNoMenu();
    void errorLinkOpensFromTheKeyboard();
    void remainingTimeCountsDownFromEstimate();
    void noEstimateNoTextUntilProgress();
    void cancelCellModes();
    void stripes();
};

// While the batch runs, the label counts the file being worked on: 3 processed at 35 percent reads
// "4 of 10". Nothing is added at 0 percent or when all files are processed. After finish() the
// label shows the processed count as it is, so stopping early gives "4 of 10" with 4 processed.
// With no files at all, the finished wording appears even without finish().
void tst_ProgressLine::label_data()
{
    QTest::addColumn<QList<Call>>("calls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("doneShown");
    QTest::newRow("started, nothing yet") << QList<Call>{{0, 10, 0}} << "Optimizing 0 of 10" << false;
    QTest::newRow("first file counts once it runs")
        << QList<Call>{{0, 10, 5}} << "Optimizing 1 of 10" << false;
    QTest::newRow("fourth file") << QList<Call>{{3, 10, 35}} << "Optimizing 4 of 10" << false;
    QTest::newRow("all processed") << QList<Call>{{10, 10, 100}} << "Optimizing 10 of 10" << false;
    QTest::newRow("finished") << QList<Call>{{10, 10, 100}, finishCall()} << "Optimized 10 of 10" << true;
    QTest::newRow("finished early") << QList<Call>{{4, 10, 40}, finishCall()} << "Optimized 4 of 10" << true;
    // The error link takes the place of "Done".
    QTest::newRow("finished with an error")
        << QList<Call>{{1, 2, 50}, errorCall(), {2, 2, 100}, finishCall()} << "Optimized 2 of 2" << false;
    QTest::newRow("no files") << QList<Call>{{0, 0, 0}} << "Optimized 0 of 0" << false;
    QTest::newRow("no files finished") << QList<Call>{{0, 0, 0}, finishCall()} << "Optimized 0 of 0" << false;
}

void tst_ProgressLine::label()
{
    QFETCH(QList<Call>, calls);
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    // isVisible() is true only when the ancestors are shown too, so without this the "Done" label
    // could never pass as visible.
    parent.show();
    line->start(0);
    for (const Call& call : calls) {
        if (call.finish)
            line->finish();
        else if (call.error)
            line->onImageError(QStringLiteral("a.dng"), ImageSaveResult(6));
        else
            line->setValues(call.processed, call.total, call.percent);
    }
    QTEST(line->progressText(), "text");
    QTEST(line->findChild<QLabel*>(QStringLiteral("lbDoneLabel"))->isVisible(), "doneShown");
    QCOMPARE(line->findChild<QLabel*>(QStringLiteral("lbDoneLabel"))->text(), QStringLiteral("Done"));
}

void tst_ProgressLine::neverGoesBack()
{
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    line->start(0);
    line->setValues(4, 10, 40);
    // A report with a lower percentage leaves the target at 40, though the processed count does
    // drop to 3.
    line->setValues(3, 10, 35);
    QCOMPARE(line->targetProgress(), 40.0);
    QTRY_COMPARE(line->shownProgress(), 40.0);
    QCOMPARE(line->processedFiles(), 3); // counts follow, progress does not
    // With a total of zero there is nothing to wait for, and the line shows 100 percent at once.
    line->setValues(0, 0, 0);
    QCOMPARE(line->shownProgress(), 100.0);
}

void tst_ProgressLine::tooManyFilesChangesNothing()
{
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    line->start(0);
    line->setValues(1, 3, 30);
    // More files processed than there are in total can't be right, so the call is dropped whole:
    // not even its 90 percent is taken over.
    line->setValues(5, 3, 90);
    QCOMPARE(line->processedFiles(), 1);
    QCOMPARE(line->filesToProcess(), 3);
    QCOMPARE(line->targetProgress(), 30.0);
}

void tst_ProgressLine::finishRunsOnToTheEndOnce()
{
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    QSignalSpy finished(line, &ProgressLine::progressFinished);
    line->start(0);
    line->setValues(6, 10, 60);
    QTRY_COMPARE(line->shownProgress(), 60.0);
    QVERIFY(line->isRunning());
    line->finish();
    // The batch counts as finished as soon as finish() is called, although the line still has to
    // run from 60 to 100; progressFinished comes only when it gets there.
    QVERIFY(!line->isRunning());
    QVERIFY(line->isFinished());
    QCOMPARE(line->targetProgress(), 100.0);
    QVERIFY(line->shownProgress() < 100.0);
    QVERIFY(finished.wait(5000));
    QCOMPARE(line->shownProgress(), 100.0);
    // Leaves time for a second signal, which must not come.
    QTest::qWait(100);
    QCOMPARE(finished.size(), 1);
}

// The batch's last report can come a rounding step short of 100 %, and a
// batch with failed photos then reports its end with fewer files: the line
// ends, and nothing keeps stepping it afterwards.
void tst_ProgressLine::endsARoundingStepShortOfTheEnd()
{
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    QSignalSpy finished(line, &ProgressLine::progressFinished);
    line->start(0);
    line->setValues(0, 10, 0);
    line->setValues(10, 10, 99.99999999999999);
    // The line has caught up with a target just under 100 here, so the next report has to set it
    // moving for a last, tiny step.
    QTRY_COMPARE(line->shownProgress(), line->targetProgress());
    line->setValues(8, 10, 100.0);
    line->finish();
    QTRY_COMPARE(finished.size(), 1);
    // QCOMPARE takes doubles this close as equal, so the check below is the one that proves the
    // stepping has stopped.
    QCOMPARE(line->shownProgress(), 100.0);
    QVERIFY(!Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->isActive(line, "updateProgress"));
}

// Cancelled files neither show the link nor add to its number: one error and three cancelled files
// still read "Show 1 error".
void tst_ProgressLine::errorLinkTexts_data()
{
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("cancelled");
    QTest::addColumn<QString>("words");
    QTest::newRow("none") << 0 << 0 << QString();
    QTest::newRow("only cancelled") << 0 << 2 << QString();
    QTest::newRow("one") << 1 << 0 << "Show 1 error";
    QTest::newRow("one and cancelled") << 1 << 3 << "Show 1 error";
    QTest::newRow("several") << 3 << 0 << "Show 3 errors";
}

void tst_ProgressLine::errorLinkTexts()
{
    QFETCH(int, errors);
    QFETCH(int, cancelled);
    QFETCH(QString, words);
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    parent.show();
    for (int i = 0; i < errors; ++i)
        line->onImageError(QStringLiteral("e%1.dng").arg(i), ImageSaveResult(6));
    // Result 7 reports a cancelled file. The names differ from those of the failed files, so each
    // call concerns a file of its own.
    for (int i = 0; i < cancelled; ++i)
        line->onImageError(QStringLiteral("c%1.dng").arg(i), ImageSaveResult(7));
    auto* label = line->findChild<QLabel*>(QStringLiteral("lbErrorLabel"));
    QCOMPARE(line->hasErrors(), errors > 0);
    QCOMPARE(label->isVisible(), errors > 0);
    if (words.isEmpty()) {
        // Without errors the link is not just hidden, its text is empty as well.
        QVERIFY(line->errorLinkText().isEmpty());
        return;
    }
    QVERIFY(line->errorLinkText().contains(words));
    // The text is HTML: it carries the link target and, while the mouse is elsewhere, the grey
    // colour.
    QVERIFY(line->errorLinkText().contains(QStringLiteral("href=\"showErrorslink\"")));
    QVERIFY(line->errorLinkText().contains(QStringLiteral("color:#999999")));
}

void tst_ProgressLine::errorLinkHoverAndNoMenu()
{
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    parent.show();
    line->onImageError(QStringLiteral("a.dng"), ImageSaveResult(3));
    auto* label = line->findChild<QLabel*>(QStringLiteral("lbErrorLabel"));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(label, &enter);
    QVERIFY(label->text().contains(QStringLiteral("#32e7de")));
    QVERIFY(!label->text().contains(QStringLiteral("#999999")));
    // A new error rebuilds the link's text, which must keep the hover colour because no Leave
    // event has come yet.
    line->onImageError(QStringLiteral("b.dng"), ImageSaveResult(3));
    QVERIFY(label->text().contains(QStringLiteral("Show 2 errors")));
    QVERIFY(label->text().contains(QStringLiteral("#32e7de"))); // still under the mouse
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    QVERIFY(label->text().contains(QStringLiteral("#999999")));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(1, 1));
    QVERIFY(QApplication::sendEvent(label, &menu)); // swallowed
}

void tst_ProgressLine::errorLinkOpensFromTheKeyboard()
{
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* before = new QPushButton(QStringLiteral("Before"), &parent);
    layout->addWidget(before);
    ProgressLine* line = makeLine(parent);
    layout->addWidget(line);
    line->onImageError(QStringLiteral("a.dng"), ImageSaveResult(3));
    parent.show();
    // Keyboard focus moves only within an active window, so the test waits for activation before
    // it sends Tab.
    QApplication::setActiveWindow(&parent);
    QVERIFY(QTest::qWaitForWindowActive(&parent));
    before->setFocus(Qt::TabFocusReason);
    auto* label = line->findChild<QLabel*>(QStringLiteral("lbErrorLabel"));
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), label);
    // The label holds a link that takes focus separately, so a second Tab stays in the same
    // widget. Only then does Return open the list.
    QTest::keyClick(label, Qt::Key_Tab); // on to the link itself
    QCOMPARE(QApplication::focusWidget(), label);

    QSignalSpy shown(line, &ProgressLine::errorDialogIsShown);
    int popups = 0;
    QTimer closer; // runs in the popup's wait and closes it
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, [&] {
        if (CImageSaveErrorPopup* open = CImageSaveErrorPopup::openPopup()) {
            ++popups;
            QTest::mouseClick(open->findChild<QToolButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        }
    });
    // Started before the key press, because that call returns only after the popup has closed.
    // Without the timer the test would hang in the popup's wait.
    closer.start(0);
    QTest::keyClick(label, Qt::Key_Return);
    QCOMPARE(popups, 1);
    QCOMPARE(shown.count(), 1);
    QVERIFY(line->isErrorDialogShown());

    // A click leaves the focus where it was, so Return does not open the list again.
    before->setFocus(Qt::TabFocusReason);
    // The single-shot timer has run out, so it is armed again for the popup that the click opens.
    closer.start(0);
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    QCOMPARE(QApplication::focusWidget(), before);

    // Shift+Tab leaves the link again.
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QTest::keyClick(label, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), label);
    // Going back can take one step from the link to the label and another out of it, so up to
    // three are tried and the loop stops as soon as the focus has left.
    for (int i = 0; i < 3 && QApplication::focusWidget() == label; ++i)
        QTest::keyClick(label, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), before);
}

void tst_ProgressLine::remainingTimeCountsDownFromEstimate()
{
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    parent.show();
    QSignalSpy remaining(line, &ProgressLine::remainingTimeChanged);
    line->start(120);
    line->updateRemainingTime(120000);
    QCOMPARE(line->remainingTimeText(), QStringLiteral("About 2 minutes remaining"));
    QCOMPARE(remaining.size(), 1);
    // A little time passes between the start and the report, so the value may lie somewhat below
    // 120000 ms but not above it.
    QVERIFY(remaining[0].at(0).toLongLong() <= 120000);
    QVERIFY(remaining[0].at(0).toLongLong() > 100000);
    line->finish();
    QVERIFY(line->remainingTimeText().isEmpty());
}

// With neither an estimate nor any progress, there is nothing to work out a remaining time from,
// so the text stays empty instead of showing a guess.
void tst_ProgressLine::noEstimateNoTextUntilProgress()
{
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    parent.show();
    line->start(0);
    line->updateRemainingTime();
    QVERIFY(line->remainingTimeText().isEmpty());
    // The repeating call keeps the text empty until the first progress.
    QTest::qWait(700);
    QVERIFY(line->remainingTimeText().isEmpty());
    // From 20 percent on, a time can be worked out. The text comes with a later repeat of the
    // update, hence the longer timeout.
    line->setValues(0, 4, 20);
    QTRY_COMPARE(line->shownProgress(), 20.0);
    QTRY_VERIFY_WITH_TIMEOUT(!line->remainingTimeText().isEmpty(), 5000);
}

// Mode 0 empties the cell, mode 1 shows the cancel button and mode 2 shows the result, which is
// lbDone or lbError depending on whether a file has failed.
void tst_ProgressLine::cancelCellModes()
{
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    parent.show();
    auto* cell = line->findChild<QStackedWidget*>(QStringLiteral("swCancelWidgetContainer"));
    QCOMPARE(cell->currentWidget()->objectName(), QStringLiteral("wCancelLabelPage"));
    line->setCancelCellMode(0);
    QCOMPARE(cell->currentWidget()->objectName(), QStringLiteral("wEmptyPage"));
    line->setCancelCellMode(1);
    QCOMPARE(cell->currentWidget()->objectName(), QStringLiteral("wCancelButtonPage"));
    QSignalSpy cancel(line, &ProgressLine::cancelClicked);
    QTest::mouseClick(line->findChild<QPushButton*>(QStringLiteral("pbCancelButton")), Qt::LeftButton);
    QCOMPARE(cancel.size(), 1);
    line->setCancelCellMode(2);
    QVERIFY(line->findChild<QLabel*>(QStringLiteral("lbDone"))->isVisible());
    QVERIFY(!line->findChild<QLabel*>(QStringLiteral("lbError"))->isVisible());
    line->onImageError(QStringLiteral("a.dng"), ImageSaveResult(6));
    // The mode is set again after the error, and the result now switches from lbDone to lbError.
    line->setCancelCellMode(2);
    QVERIFY(!line->findChild<QLabel*>(QStringLiteral("lbDone"))->isVisible());
    QVERIFY(line->findChild<QLabel*>(QStringLiteral("lbError"))->isVisible());
    line->setCancelToolTip(QStringLiteral("Cancel processing"));
    QCOMPARE(line->findChild<QPushButton*>(QStringLiteral("pbCancelButton"))->toolTip(),
             QStringLiteral("Cancel processing"));
}

void tst_ProgressLine::stripes()
{
    QWidget parent;
    ProgressLine* line = makeLine(parent);
    const QColor light(50, 231, 222), middle(56, 196, 190), dark(72, 156, 152);
    line->setProgressColors(light, middle, dark);
    const QImage stripes = line->stripePixmap();
    // The image is as wide as one period of six pixels, so copies set side by side continue the
    // diagonals without a seam.
    QCOMPARE(stripes.size(), QSize(6, 9));
    // Along the top row the diagonals read light, light, middle, dark, dark, middle.
    const QList<QColor> expected{light, light, middle, dark, dark, middle};
    for (int x = 0; x < 6; ++x)
        QCOMPARE(stripes.pixelColor(x, 0), expected[x]);
    // A diagonal keeps its colour: (x, y) has the colour of (x + y) mod 6.
    QCOMPARE(stripes.pixelColor(1, 3), expected[4]);

    // The stripes move by one pixel per tick and wrap after the period.
    parent.show();
    line->start(0);
    // No event loop runs between the two readings, so exactly one tick lies between them.
    const int before = line->stripeOffset();
    line->repaintProgress();
    QCOMPARE(line->stripeOffset(), before - 1);
    // Together with the call above this makes eight ticks, more than one period of six, so the
    // offset must have wrapped to stay within -6 and 0.
    for (int i = 0; i < 7; ++i)
        line->repaintProgress();
    QVERIFY(line->stripeOffset() <= 0 && line->stripeOffset() >= -6);
}

LUM_TEST_MAIN(tst_ProgressLine)
#include "tst_ProgressLine.moc"
