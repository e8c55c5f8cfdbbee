/*
 * Drives a BottomToolBar through the life of a processing batch, using a fake manager that emits
 * its signals when a test asks. A batch is prepared on the bar directly, then started, advanced
 * and finished through the manager, and the tests read the bar's state number, the page of its
 * cancel cell and the progress line. In these tests state 0 is prepared, 1 running, 2 cancel
 * requested, 3 ended with the line gone at once, and 4 ended with a result left on the line. The
 * delayed hide of the line is kept in a singleton, outside the bar.
 */
#include "modules/qvStandalone/commonUiControls/ProgressLine.h"
#include "modules/qvStandalone/mainWindow/BottomToolBar.h"
#include "modules/qvStandalone/processManager/IProcessManager.h"

#include "WindowTestSupport.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/IconViewer.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QLabel>
#include <QLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

namespace {
/// Emits the processing manager's signals on demand.
class FakeProcessManager : public IProcessManager
{
public:
    // Both queries share one flag, which start() and finish() change; a test that emits a finish
    // signal by hand leaves it as it was.
    bool isProcessingInprogress() override { return running; }
    bool isOptimizingInProgress() override { return running; }
    // Only counts the request. The batch does not end by itself, so a test can look at the bar
    // between the cancel and the finish.
    void cancelOptimizing() override { ++cancels; }

    void start()
    {
        running = true;
        emit processingStarted(false);
        emit optimizingStarted();
    }
    // The cast keeps the share from integer division: 1 of 4 gives 0.25, not 0. A total of 0 would
    // give no usable share.
    void progress(int done, int total) { emit optimizingProgressChanged(done, total, double(done) / total); }
    void error(const QString& file, int code) { emit optimizingError(file, ImageSaveResult(code)); }
    // The flag drops before the signals, so a slot that asks the manager finds it idle.
    // optimizingFinished comes before processingFinished, and the bar uses the second as a
    // fallback when the first never came.
    void finish()
    {
        running = false;
        emit optimizingFinished();
        emit processingFinished();
    }

    bool running = false;
    int cancels = 0;
};

/// A bar wired to a fake manager the way the main window wires it.
struct Fixture
{
    // The connections are direct, as the objects live in one thread. When a manager call returns,
    // the bar has already reacted, and the tests can check it without waiting.
    Fixture()
    {
        bar.resize(900, 115);
        bar.setFixedHeight(80);
        QObject::connect(&manager, &IProcessManager::optimizingStarted, &bar,
                         &BottomToolBar::onOptimizingStarted);
        QObject::connect(&manager, &IProcessManager::optimizingProgressChanged, &bar,
                         &BottomToolBar::onOptimizingProgressChanged);
        QObject::connect(&manager, &IProcessManager::optimizingError, &bar,
                         &BottomToolBar::onOptimizingError);
        QObject::connect(&manager, &IProcessManager::optimizingFinished, &bar,
                         &BottomToolBar::onOptimizingFinished);
        QObject::connect(&manager, &IProcessManager::processingFinished, &bar,
                         &BottomToolBar::onProcessingFinished);
        QObject::connect(&bar, &BottomToolBar::cancelOptimizing, &manager,
                         &IProcessManager::cancelOptimizing);
        bar.show();
    }
    // Goes straight to the bar, not through the manager. The third argument grows with the batch:
    // 240.0 for 10 files, 0 for none.
    void prepare(int files, ProcessingOptions mode = HQ)
    {
        bar.onProgressDataPrepared(0, files, files * 24.0, mode, Orvo::FileFormat(3));
    }
    // Returns the object name of the page now showing. It needs a progress line, so call it only
    // between prepare() and the removal of the line.
    QString cellPage() const
    {
        auto* cell =
            bar.processingLine()->findChild<QStackedWidget*>(QStringLiteral("swCancelWidgetContainer"));
        return cell->currentWidget()->objectName();
    }
    // The pending call is keyed by bar and name, not by line, so it would also hit a line made
    // later unless the bar drops it.
    bool hidePending()
    {
        return Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->isActive(&bar, "hideProgressControls");
    }

    // Declared before the bar, so it is destroyed after the bar and outlives the bar's
    // connections.
    FakeProcessManager manager;
    BottomToolBar bar;
};
} // namespace

class tst_BottomToolBar : public QObject
{
    Q_OBJECT
private slots:
    void form();
    void wholeBatchDone();
    void batchWithErrorKeepsLineUntilSeen();
    void errorsAfterTheListWasSeenKeepTheLine();
    void cancelEndsQuietlyAtOnce();
    void cancelAfterEveryFileDoneShowsDone();
    void cancelAfterAnErrorKeepsTheErrorList();
    void newBatchReplacesPendingHide();
    void emptyBatchShowsNothing();
    void batchLostWithoutFinishStillEnds();
    void helpIconOnlyForSlowModes();
    void lineShowsEstimateAndShareDone();
    void logoOpensAboutOnce();
};

void tst_BottomToolBar::form()
{
    BottomToolBar bar;
    QCOMPARE(bar.findChild<QLabel*>(QStringLiteral("lbProductName"))->text(), QStringLiteral("Orvo Lumetra"));
    QVERIFY(bar.findChild<QWidget*>(QStringLiteral("logo")));
    QVERIFY(bar.findChild<QWidget*>(QStringLiteral("progressContainer")));
    QVERIFY(!bar.hasBottomLine());
    QVERIFY(bar.hasTopLine());
    QCOMPARE(bar.heightAnimation()->duration(), 200);
    QCOMPARE(bar.heightAnimation()->propertyName(), QByteArray("height"));
    QVERIFY(!bar.processingLine());
}

void tst_BottomToolBar::wholeBatchDone()
{
    Fixture f;
    f.prepare(10);
    QVERIFY(f.bar.processingLine());
    QCOMPARE(f.bar.processingLineState(), 0);
    QCOMPARE(f.cellPage(), QStringLiteral("wEmptyPage"));
    QCOMPARE(f.bar.processingLine()->progressText(), QStringLiteral("Optimizing 0 of 10"));
    QVERIFY(f.bar.estimatedSeconds() > 0);

    f.manager.start();
    QCOMPARE(f.bar.processingLineState(), 1);
    QCOMPARE(f.cellPage(), QStringLiteral("wCancelButtonPage"));
    QCOMPARE(f.bar.processingLine()->findChild<QPushButton*>(QStringLiteral("pbCancelButton"))->toolTip(),
             QStringLiteral("Cancel processing"));
    for (int i = 1; i <= 10; ++i)
        f.manager.progress(i, 10);
    f.manager.finish();
    QCOMPARE(f.bar.processingLineState(), 4);
    QCOMPARE(f.cellPage(), QStringLiteral("wCancelLabelPage"));
    ProgressLine* line = f.bar.processingLine();
    // isVisibleTo() asks whether the label would show whenever the line does, so the answer does
    // not depend on the window being on screen.
    QVERIFY(line->findChild<QLabel*>(QStringLiteral("lbDone"))->isVisibleTo(line));
    QVERIFY(!line->findChild<QLabel*>(QStringLiteral("lbError"))->isVisibleTo(line));
    QCOMPARE(line->progressText(), QStringLiteral("Optimized 10 of 10"));
    QVERIFY(line->findChild<QLabel*>(QStringLiteral("lbDoneLabel"))->isVisibleTo(line));
    // The line goes 5 seconds after the end of the batch; the bar stays at 80.
    QVERIFY(f.hidePending());
    QVERIFY(f.bar.processingLine());
    // The limit of 9 seconds leaves room over the 5 second delay. The state stays 4 after the line
    // is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!f.bar.processingLine(), 9000);
    QCOMPARE(f.bar.processingLineState(), 4);
    QTRY_COMPARE(f.bar.height(), 80);
}

void tst_BottomToolBar::batchWithErrorKeepsLineUntilSeen()
{
    Fixture f;
    f.prepare(3);
    f.manager.start();
    f.manager.progress(1, 3);
    f.manager.error(QStringLiteral("/photos/IMG_2.CR2"), 3);
    f.manager.progress(3, 3);
    f.manager.finish();
    ProgressLine* line = f.bar.processingLine();
    QCOMPARE(f.bar.processingLineState(), 4);
    QVERIFY(line->findChild<QLabel*>(QStringLiteral("lbError"))->isVisibleTo(line));
    QVERIFY(!line->findChild<QLabel*>(QStringLiteral("lbDone"))->isVisibleTo(line));
    QVERIFY(line->errorLinkText().contains(QStringLiteral("Show 1 error")));
    // The collection is asked by result code and holds the bare name, IMG_2.CR2, without its
    // folder.
    QCOMPARE(line->errorCollection()->files(ImageSaveResult(3)),
             QList<ErrorFile>{QStringLiteral("IMG_2.CR2")});
    // The delayed hide runs and finds an unseen error list: the line stays.
    QTRY_VERIFY_WITH_TIMEOUT(!f.hidePending(), 9000);
    QVERIFY(f.bar.processingLine());
    // Once the user has opened and closed the list, the line goes at once.
    QTimer::singleShot(300, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->inherits("CImageSaveErrorPopup"))
                widget->close();
        }
    });
    // The timer above is armed before this call, so the list gets closed even if the call returns
    // only when the list is gone. The popup is found by class name among the top-level widgets, as
    // the test has no pointer to it.
    line->onLinkActivated(QString::fromLatin1(ProgressLine::errorLinkTarget()));
    QTRY_VERIFY(!f.bar.processingLine());
}

void tst_BottomToolBar::errorsAfterTheListWasSeenKeepTheLine()
{
    Fixture f;
    f.prepare(3);
    f.manager.start();
    f.manager.error(QStringLiteral("/photos/IMG_1.CR2"), 3);
    ProgressLine* line = f.bar.processingLine();
    const auto closeList = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->inherits("CImageSaveErrorPopup"))
                widget->close();
        }
    };
    // The user looks at the first error while the batch runs; two more come.
    QTimer::singleShot(300, closeList);
    line->onLinkActivated(QString::fromLatin1(ProgressLine::errorLinkTarget()));
    QVERIFY(line->isErrorDialogShown());
    f.manager.error(QStringLiteral("/photos/IMG_2.CR2"), 3);
    f.manager.error(QStringLiteral("/photos/IMG_3.CR2"), 6);
    // A new error clears the seen mark, so the line must be kept again. The link then counts all 3
    // errors, the one already seen included, across codes 3 and 6.
    QVERIFY(!line->isErrorDialogShown());
    f.manager.progress(3, 3);
    f.manager.finish();
    QVERIFY(line->errorLinkText().contains(QStringLiteral("Show 3 errors")));
    // The delayed hide leaves the errors not yet seen on the line.
    QTRY_VERIFY_WITH_TIMEOUT(!f.hidePending(), 9000);
    QVERIFY(f.bar.processingLine());
    QTimer::singleShot(300, closeList);
    line->onLinkActivated(QString::fromLatin1(ProgressLine::errorLinkTarget()));
    QTRY_VERIFY(!f.bar.processingLine());
}

void tst_BottomToolBar::cancelEndsQuietlyAtOnce()
{
    Fixture f;
    f.prepare(10);
    f.manager.start();
    f.manager.progress(3, 10);
    // A real click covers the whole way: the button, the bar's cancelOptimizing signal and the
    // manager's counter.
    QTest::mouseClick(f.bar.processingLine()->findChild<QPushButton*>(QStringLiteral("pbCancelButton")),
                      Qt::LeftButton);
    QCOMPARE(f.manager.cancels, 1);
    QCOMPARE(f.bar.processingLineState(), 2);
    QCOMPARE(f.cellPage(), QStringLiteral("wCancelButtonPage"));
    f.manager.error(QStringLiteral("/p/a.dng"), 7); // cancelled files are no errors
    // The two finish signals are sent one by one to show that the first alone removes the line and
    // the second does not bring it back.
    emit f.manager.optimizingFinished();
    QCOMPARE(f.bar.processingLineState(), 3);
    QVERIFY(!f.bar.processingLine());
    emit f.manager.processingFinished();
    QVERIFY(!f.bar.processingLine());
    QVERIFY(!f.hidePending() || !f.bar.processingLine());
}

void tst_BottomToolBar::cancelAfterEveryFileDoneShowsDone()
{
    Fixture f;
    f.prepare(2);
    f.manager.start();
    // Both files are done before the cancel, so nothing was cut short and the batch counts as
    // finished: state 4, not 3.
    f.manager.progress(2, 2);
    f.bar.onCancelOptimizing();
    f.manager.finish();
    QCOMPARE(f.bar.processingLineState(), 4);
    QVERIFY(f.bar.processingLine()
                ->findChild<QLabel*>(QStringLiteral("lbDone"))
                ->isVisibleTo(f.bar.processingLine()));
}

void tst_BottomToolBar::cancelAfterAnErrorKeepsTheErrorList()
{
    // A file failed before the user cancelled: the line stays with its
    // error link instead of going quietly.
    Fixture f;
    f.prepare(5);
    f.manager.start();
    f.manager.error(QStringLiteral("/photos/IMG_1.CR2"), 3);
    f.manager.progress(1, 5);
    f.bar.onCancelOptimizing();
    f.manager.finish();
    QCOMPARE(f.bar.processingLineState(), 4);
    ProgressLine* line = f.bar.processingLine();
    QVERIFY(line);
    QVERIFY(line->findChild<QLabel*>(QStringLiteral("lbError"))->isVisibleTo(line));
    QVERIFY(line->errorLinkText().contains(QStringLiteral("Show 1 error")));
}

void tst_BottomToolBar::newBatchReplacesPendingHide()
{
    Fixture f;
    f.prepare(1);
    f.manager.start();
    f.manager.progress(1, 1);
    f.manager.finish();
    QVERIFY(f.hidePending());
    // A QPointer turns null when its object is destroyed, so the check below shows that prepare()
    // deleted the old line rather than leaving it hidden. The pending hide must go too, or it
    // would take away the new line.
    QPointer<ProgressLine> old = f.bar.processingLine();
    f.prepare(4);
    QVERIFY(!f.hidePending());
    QVERIFY(!old);
    QVERIFY(f.bar.processingLine());
    QCOMPARE(f.bar.processingLineState(), 0);
    QCOMPARE(f.bar.processingLine()->progressText(), QStringLiteral("Optimizing 0 of 4"));
}

void tst_BottomToolBar::emptyBatchShowsNothing()
{
    Fixture f;
    f.prepare(0);
    QVERIFY(!f.bar.processingLine());
    QVERIFY(f.bar.findChild<QWidget*>(QStringLiteral("progressContainer"))->layout()->isEmpty());
}

void tst_BottomToolBar::batchLostWithoutFinishStillEnds()
{
    // The batch ends without its finish report: the line still reaches an
    // end state and leaves.
    Fixture f;
    f.prepare(5);
    f.manager.start();
    f.manager.progress(2, 5);
    emit f.manager.processingFinished();
    QVERIFY(f.bar.processingLineState() >= 3);
    QVERIFY(f.bar.processingLine()->cancelCellMode() != ProgressLine::CancelButtonCell);
    QTRY_VERIFY_WITH_TIMEOUT(!f.bar.processingLine(), 9000);

    // Prepared but never started, then ended.
    f.prepare(5);
    emit f.manager.processingFinished();
    // The state goes from 0 to 3: no file was processed, so there is no result to show and the
    // line leaves without the delay.
    QCOMPARE(f.bar.processingLineState(), 3);
    QVERIFY(!f.bar.processingLine());

    // Cancelled, then lost before the finish report: it ends quietly at once,
    // as a cancel normally does, and the cancel button does not linger.
    f.prepare(5);
    f.manager.start();
    f.manager.progress(2, 5);
    f.bar.onCancelOptimizing();
    QCOMPARE(f.bar.processingLineState(), 2);
    emit f.manager.processingFinished();
    QCOMPARE(f.bar.processingLineState(), 3);
    QVERIFY(!f.bar.processingLine());
}

void tst_BottomToolBar::helpIconOnlyForSlowModes()
{
    Fixture f;
    f.prepare(3, HQ);
    QVERIFY(!f.bar.processingLine()->helpMessage());
    // Each prepare() replaces the line, so it has to be fetched again after the call.
    f.prepare(3, Stilla);
    QVERIFY(f.bar.processingLine()->helpMessage());
    f.prepare(3, Noctis);
    QVERIFY(f.bar.processingLine()->helpMessage());
    // The icon shows once the remaining time has a text.
    f.manager.start();
    ProgressLine* line = f.bar.processingLine();
    // No event loop runs between start() and this check, so no timer can have filled in the time
    // yet.
    QVERIFY(!line->helpIcon()->isVisibleTo(line));
    line->updateRemainingTime(qlonglong(60000));
    QVERIFY(line->helpIcon()->isVisibleTo(line));
}

void tst_BottomToolBar::lineShowsEstimateAndShareDone()
{
    // The remaining time is there from the start, before any file is done,
    // and the bar fills with the share of the batch done.
    Fixture f;
    f.prepare(4);
    QVERIFY(f.bar.estimatedSeconds() > 0);
    f.manager.start();
    ProgressLine* line = f.bar.processingLine();
    QTRY_VERIFY(!line->remainingTimeText().isEmpty());
    QVERIFY(line->remainingTimeText().endsWith(QStringLiteral("remaining")));
    f.manager.progress(1, 4);
    // 1 of 4 files is 25 percent and 3 of 4 is 75. The target jumps at once, while the shown value
    // may lag behind it, so only the shown one is waited for.
    QCOMPARE(line->targetProgress(), 25.0);
    f.manager.progress(3, 4);
    QCOMPARE(line->targetProgress(), 75.0);
    QTRY_COMPARE(line->shownProgress(), 75.0);
}

void tst_BottomToolBar::logoOpensAboutOnce()
{
    BottomToolBar bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    auto* logo = bar.findChild<ORVO_Lumetrav1::CIconTextButton*>(QStringLiteral("logo"));
    QVERIFY(logo);
    QVERIFY(logo->isEnabled());

    // The card runs its own event loop: the click has not returned while it
    // is up. A second click then must not stack another card on it.
    bool clickReturned = false;
    bool openDuringClick = false;
    QWidget* parent = nullptr;
    int answered = 0;
    // The handler runs inside the first click's event loop. It clicks the logo again only for the
    // first card, but rejects each card it gets, as otherwise the outer click would not return.
    // The locals it captures by reference are declared before it, so they outlive it.
    LumTest::DialogAnswerer about("CAboutDlg", [&](QDialog* dialog) {
        if (++answered == 1) {
            openDuringClick = !clickReturned && dialog->isVisible();
            parent = dialog->parentWidget();
            QTest::mouseClick(logo, Qt::LeftButton);
        }
        dialog->reject();
    });
    QTest::mouseClick(logo, Qt::LeftButton);
    clickReturned = true;
    QCOMPARE(about.shown, 1);
    QVERIFY(openDuringClick);
    QCOMPARE(parent, static_cast<QWidget*>(&bar));
    // No QDialog child may remain: a card that was only hidden would pile up under the bar with
    // each click.
    QVERIFY(bar.findChildren<QDialog*>().isEmpty());

    // Once it has closed, the logo opens it again.
    QTest::mouseClick(logo, Qt::LeftButton);
    QCOMPARE(about.shown, 2);
    QVERIFY(bar.findChildren<QDialog*>().isEmpty());
}

LUM_TEST_MAIN(tst_BottomToolBar)
#include "tst_BottomToolBar.moc"
