// The preview page over a real browser of real files: opening, the file
// facts, stepping by keys, arrows and the film strip (also past removed
// photos), split and toggle comparison with their measurements, gestures and
// touchpad input, the film-strip fold and leaving the page.
#include "support/DngFixture.h"
#include "support/ImageCompare.h"
#include "support/LogSearch.h"
#include "support/ProgramStart.h"
#include "support/TestData.h"
#include "support/TestMain.h"
#include "support/WallClock.h"
#include "support/WidgetShot.h"

#include "RiVurezaDizev/modules/splittedPicture/SplittedPicture.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicScene/GraphicScene.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicView/DescriptionGraphicsView.h"
#include "modules/qvStandalone/DirectManipulation/DirectManipulation.h"
#include "modules/qvStandalone/FilePreview/FilePreviewContainer.h"
#include "modules/qvStandalone/FilePreview/FilePreviewWidget.h"
#include "modules/qvStandalone/FilePreview/FilePreviewZoomLevel.h"
#include "modules/qvStandalone/FilePreview/FilePreviewsLayout.h"
#include "modules/qvStandalone/FilePreview/FilmStripView.h"
#include "modules/qvStandalone/FilePreview/FilmStripWidget.h"
#include "modules/qvStandalone/FilePreview/NextPrevButton.h"
#include "modules/qvStandalone/FilePreview/PreviewCompareManager.h"
#include "modules/qvStandalone/FilePreview/PreviewStatisticsHandler.h"
#include "modules/qvStandalone/FilePreview/UiFileViewContainer.h"
#include "modules/qvStandalone/FilePreview/gestures/PreviewGestureManager.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserUtils.h"
#include "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmap.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"
#include "modules/qvStandalone/processManager/IProcessManager.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/ComparisonModePainter.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/ProgressPainter.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

namespace {

class FakeProcessManager : public IProcessManager
{
public:
    bool isProcessingInprogress() override { return false; }
    bool isOptimizingInProgress() override { return false; }
};

struct Photo
{
    const char* source;
    const char* name;
};

// Three raws; the browser orders them by capture date.
const Photo kPhotos[] = {
    {"raw/Canon_PowerShot_G2_CRW_0304.CRW", "G2_CRW_0304.CRW"},
    {"raw/Canon_EOS_D30.CRW", "D30.CRW"},
    {"raw/RAW_NIKON_D1.NEF", "Nikon_D1_sample01.NEF"},
};

QTouchEvent::TouchPoint contact(int id, QPointF start, QPointF now, QSizeF area)
{
    QTouchEvent::TouchPoint p(id);
    p.setStartScreenPos(start);
    p.setScreenPos(now);
    p.setStartPos(start);
    p.setPos(now);
    p.setStartNormalizedPos(QPointF(start.x() / area.width(), start.y() / area.height()));
    p.setNormalizedPos(QPointF(now.x() / area.width(), now.y() / area.height()));
    return p;
}

} // namespace

class tst_FilePreviewContainer : public QObject
{
    Q_OBJECT

    FakeProcessManager m_manager;
    QTemporaryDir m_dir;
    std::unique_ptr<CLocalDriveController> m_controller;
    std::unique_ptr<FilePreviewContainer> m_page;
    QStringList m_paths;
    LumTest::AppLogReader m_log;

    QModelIndex row(int n) const
    {
        // The first photo row, then n steps on.
        QModelIndex first;
        for (int r = 0; r < m_controller->model()->rowCount(); ++r) {
            const QModelIndex candidate = m_controller->model()->index(r, 0);
            if (!candidate.data(HeaderRowRole).toBool()) {
                first = candidate;
                break;
            }
        }
        QModelIndex at = first;
        for (int i = 0; i < n && at.isValid(); ++i)
            at = m_controller->nextItemIndex(at);
        return at;
    }
    QString shownName() const
    {
        return QFileInfo(m_page->currentIndex().data(EffectivePathRole).toString()).fileName();
    }
    int rowOf(const QString& name) const
    {
        for (int n = 0; n < m_controller->itemCount(); ++n)
            if (nameOf(n) == name)
                return n;
        return -1;
    }
    // The processed photo is named by its output.
    int processedRow() const { return rowOf(QStringLiteral("G2_CRW_0304.dng")); }
    QString nameOf(int n) const { return QFileInfo(row(n).data(EffectivePathRole).toString()).fileName(); }
    QStringList gridNames() const
    {
        QStringList names;
        for (int n = 0; n < m_controller->itemCount(); ++n)
            names << nameOf(n);
        return names;
    }
    QStringList stripNames() const
    {
        QStringList names;
        QAbstractItemModel* strip = m_controller->filmStripFilter();
        for (int r = 0; r < strip->rowCount(); ++r)
            names << QFileInfo(strip->index(r, 0).data(EffectivePathRole).toString()).fileName();
        return names;
    }
    bool waitForFull(CFilePreviewWidget* pane)
    {
        return QTest::qWaitFor(
            [pane] { return pane->previewState() >= CFilePreviewWidget::FullPreviewShown; }, 60000);
    }
    bool removeItem(const QModelIndex& index)
    {
        m_controller->selectAll(false);
        if (!m_controller->setSelected(true, index))
            return false;
        const int before = m_controller->itemCount();
        m_controller->removeSelectedItems();
        return QTest::qWaitFor([this, before] { return m_controller->itemCount() == before - 1; }, 5000);
    }
    bool open(int n, IPreviewInterface::PreviewTrigger trigger = IPreviewInterface::FromBrowser,
              bool split = false)
    {
        if (!m_page->showPreview(row(n), trigger, split))
            return false;
        m_page->show();
        m_page->gestureManager()->setEnabled(true);
        return QTest::qWaitForWindowExposed(m_page.get());
    }

    /// The processed photo's output replaced by 4 KB of junk.
    bool damageOutput()
    {
        QFile output(m_dir.filePath(QStringLiteral("Orvo/G2_CRW_0304.dng")));
        return output.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               output.write(QByteArray(4096, 'x')) == 4096;
    }

    /// The page over a browser of one photo, a copy of a NEF named `name`.
    bool openOnly(const QString& name)
    {
        const QDir folder(m_dir.filePath(QStringLiteral("single")));
        const QString path = folder.filePath(name);
        if (!folder.mkpath(QStringLiteral(".")) ||
            !QFile::copy(LumTest::testDataFile(QStringLiteral("raw/RAW_NIKON_D1.NEF")), path))
            return false;
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        m_page.reset(new FilePreviewContainer);
        m_page->resize(1280, 800);
        m_controller.reset(new CLocalDriveController(&m_manager, nullptr));
        QSignalSpy finished(m_controller.get(), &CFileDataModelController::scanWasFinished);
        m_controller->enqueueFiles({QFileInfo(path)});
        if (!finished.wait(60000) || m_controller->itemCount() != 1)
            return false;
        m_page->filmStrip()->setModel(m_controller->filmStripFilter(), m_controller.get());
        m_page->setPreviewInterface(m_controller.get());
        return open(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(LumTest::startEngineAndModules());
        QVERIFY(m_log.start());
        qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
        CachedImageInfo::registerMetaType();
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        FilePreviewZoomLevel::reset();
        ORVO_Lumetrav1::CSettings().remove(QStringLiteral("FilmStripFolded"));
        m_page.reset(new FilePreviewContainer);
        m_page->resize(1280, 800);
        if (LumTest::testDataDir().isEmpty())
            return;
        // A fresh folder each time: tests remove and process files.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        m_paths.clear();
        for (const Photo& photo : kPhotos) {
            const QString target = m_dir.filePath(QString::fromLatin1(photo.name));
            QVERIFY(QFile::copy(LumTest::testDataFile(QString::fromLatin1(photo.source)), target));
            QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            m_paths << target;
        }
        // The first raw was processed: its DNG output sits in the output folder.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Orvo")));
        QVERIFY(LumTest::writeLinearDng(m_dir.filePath(QStringLiteral("Orvo/G2_CRW_0304.dng")), 640, 480,
                                        "Canon", "Canon PowerShot G2"));
        m_controller.reset(new CLocalDriveController(&m_manager, nullptr));
        QSignalSpy finished(m_controller.get(), &CFileDataModelController::scanWasFinished);
        QList<QFileInfo> files;
        for (const QString& path : m_paths)
            files << QFileInfo(path);
        // An error box about files not added would wait for a click: close it
        // and name the files.
        QStringList refused;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&refused] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                if (auto* list = box->findChild<QListWidget*>(QStringLiteral("warningItemList")))
                    for (int r = 0; r < list->count(); ++r)
                        refused << list->item(r)->text();
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
            }
        });
        closer.start(50);
        m_controller->enqueueFiles(files);
        QVERIFY(finished.wait(60000));
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QLatin1Char(' '))));
        QCOMPARE(m_controller->itemCount(), 3);
        m_page->filmStrip()->setModel(m_controller->filmStripFilter(), m_controller.get());
        m_page->setPreviewInterface(m_controller.get());
    }

    void cleanup()
    {
        m_page.reset();
        m_controller.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // A deletion reported while the page is hidden is an impossible state:
    // the page leaves it alone and logs it in the returning form.
    void deleteWhileHiddenLeaves()
    {
        QVERIFY(!m_page->isVisible());
        m_log.take();
        m_page->processDeleteToNext();
        QVERIFY(!m_page->isVisible());
        QVERIFY(!m_page->currentIndex().isValid());
        const QStringList errors = m_log.take().filter(QRegularExpression(QStringLiteral("^E ")));
        QCOMPARE(errors,
                 QStringList{
                     "E ASSERT_X_RETURN in FilePreviewContainer.cpp 1071: File preview must be visible!!!"});
    }

    void form()
    {
        UiFileViewContainer* ui = m_page->form();
        QCOMPARE(m_page->objectName(), QStringLiteral("UiFileViewContainer"));
        QCOMPARE(ui->filmStripContainer->maximumHeight(), 72);
        QCOMPARE(ui->wFilePreviewBottomPanel->maximumHeight(), 38);
        QVERIFY(!ui->fitToViewButton->isEnabled());
        QVERIFY(!ui->zoom100Button->isEnabled());
        QVERIFY(ui->splitViewButton->isCheckable());
        QCOMPARE(ui->fitToViewButton->toolTip(), QStringLiteral("Fit zoom (F3)"));
        QCOMPARE(ui->zoom100Button->toolTip(),
                 QStringLiteral("100% zoom (F4) | Scroll on photo to Zoom-In or Zoom-Out"));
        QCOMPARE(ui->splitViewButton->toolTip(),
                 QStringLiteral("Split view is only available for processed images"));
        QCOMPARE(ui->compareButton->toolTip(),
                 QStringLiteral("Toggle view is only available for processed images"));
        // A language change re-applies the suffixes without doubling them.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(m_page.get(), &change);
        QCOMPARE(ui->fitToViewButton->toolTip(), QStringLiteral("Fit zoom (F3)"));
        QCOMPARE(m_page->filmStripToggleButton()->size(), QSize(41, 11));
        QCOMPARE(m_page->closeButton()->size(), QSize(38, 38));
        // The pictures load from the page's resources.
        const QList<ORVO_Lumetrav1::CBaseButton*> buttons{ui->fitToViewButton,
                                                          ui->zoom100Button,
                                                          ui->splitViewButton,
                                                          ui->compareButton,
                                                          m_page->closeButton(),
                                                          m_page->filmStripToggleButton(),
                                                          m_page->nextButton()->button(),
                                                          m_page->prevButton()->button()};
        for (ORVO_Lumetrav1::CBaseButton* button : buttons)
            QVERIFY2(!button->currentIcon().isNull(), qPrintable(button->objectName()));
    }

    // Placement: the arrows along the preview area's edges, the close button
    // left of the next arrow, the fold button above the film strip or the bar.
    void placement()
    {
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        UiFileViewContainer* ui = m_page->form();
        const QRect area = ui->previewContainer->geometry();
        QCOMPARE(area, QRect(0, 0, 1280, 800 - 72 - 38));
        QCOMPARE(m_page->nextButton()->geometry(), QRect(1178, 1, 100, area.height() - 2));
        QCOMPARE(m_page->prevButton()->geometry(), QRect(1, 1, 100, area.height() - 2));
        QCOMPARE(m_page->closeButton()->pos(), QPoint(area.right() - 38 - 100, area.top() + 1));
        QCOMPARE(m_page->filmStripToggleButton()->pos(), QPoint((1280 - 41) / 2 + 2, area.bottom() - 11));
        QSignalSpy shown(m_page.get(), &FilePreviewContainer::requestShow);
        m_page->foldFilmStrip();
        QVERIFY(m_page->isFilmStripFolded());
        QVERIFY(ORVO_Lumetrav1::CSettings().value(QStringLiteral("FilmStripFolded")).toBool());
        QCOMPARE(ui->previewContainer->height(), 800 - 38);
        QCOMPARE(m_page->prevButton()->height(), 800 - 38 - 2);
        QCOMPARE(m_page->filmStripToggleButton()->pos().y(),
                 ui->wFilePreviewBottomPanel->geometry().top() - 12);
        m_page->foldFilmStrip(); // already folded
        QVERIFY(m_page->isFilmStripFolded());
        // A new page (a restart) keeps the fold.
        FilePreviewContainer again;
        QVERIFY(again.isFilmStripFolded());
        QVERIFY(!again.form()->filmStripContainer->isVisibleTo(&again));
        m_page->unfoldFilmStrip();
        QVERIFY(!m_page->isFilmStripFolded());
        QCOMPARE(ui->previewContainer->height(), 800 - 72 - 38);
    }

    void openFromBrowser()
    {
        LUM_REQUIRE_TESTDATA();
        QSignalSpy shown(m_page.get(), &FilePreviewContainer::requestShow);
        QVERIFY(!m_page->showPreview(QModelIndex(), IPreviewInterface::FromBrowser, false));
        QCOMPARE(shown.count(), 0);
        QVERIFY(open(1));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(m_page->currentIndex(), row(1));
        QCOMPARE(m_page->trigger(), IPreviewInterface::FromBrowser);
        // Neighbours are loaded ahead.
        QCOMPARE(QModelIndex(m_page->panes()->previousPane()->sourceIndex()), row(0));
        QCOMPARE(QModelIndex(m_page->panes()->nextPane()->sourceIndex()), row(2));
        QCOMPARE(m_page->shownItems().size(), 1);
        QVERIFY(m_page->currentItemDate() > 0);
        QVERIFY(!m_page->isComparable());
        QVERIFY(waitForFull(m_page->panes()->currentPane()));
        QTRY_VERIFY(!m_page->form()->fitToViewButton->isEnabled()); // at the fit
        QVERIFY(m_page->form()->zoom100Button->isEnabled());
        m_page->set100PercentZoom();
        QVERIFY(!m_page->form()->zoom100Button->isEnabled());
        QVERIFY(m_page->form()->fitToViewButton->isEnabled());
        m_page->fitToView();
        QVERIFY(!m_page->form()->fitToViewButton->isEnabled());
    }

    // The bottom bar's facts for each photo.
    void fileInformation()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(open(processedRow()));
        UiFileViewContainer* ui = m_page->form();
        const QModelIndex index = row(processedRow());
        QCOMPARE(ui->lbFileName->text(), QStringLiteral("G2_CRW_0304"));
        QCOMPARE(ui->lbFileName->toolTip(), QStringLiteral("G2_CRW_0304"));
        const FileSizeTextItem sizes = CQueueBrowserUtils::fileSizesText(index);
        QCOMPARE(ui->lbFileSizeInfo->text(), sizes.shortText());
        QVERIFY(ui->lbFileSizeInfo->text().contains(QStringLiteral(" + ")));
        QVERIFY(ui->lbFileSizeInfo->toolTip().startsWith(QStringLiteral("RAW ")));
        QVERIFY(ui->lbFileSizeInfo->toolTip().contains(QStringLiteral(" + DNG ")));
        QCOMPARE(ui->lbShootDate->text(), index.data(ShootDateTextRole).toString());
        QCOMPARE(ui->wShootDateContainer->isVisibleTo(m_page.get()), !ui->lbShootDate->text().isEmpty());
        QCOMPARE(ui->wIsoLevelContainer->isVisibleTo(m_page.get()),
                 !index.data(IsoTextRole).toString().isEmpty());
        QCOMPARE(m_page->filmStrip()->view()->currentIndex().data(FileItemRole).value<CAbstractFileItemPtr>(),
                 index.data(FileItemRole).value<CAbstractFileItemPtr>());

        // 17 characters: cut to 12 and "...".
        const int longRow = rowOf(QStringLiteral("Nikon_D1_sample01.NEF"));
        QVERIFY(longRow >= 0);
        m_page->showPreview(row(longRow), IPreviewInterface::NavigationInPreview, false);
        QCOMPARE(ui->lbFileName->text(), QStringLiteral("Nikon_D1_sam..."));
        QCOMPARE(ui->lbFileName->toolTip(), QStringLiteral("Nikon_D1_sample01"));
        QVERIFY(!ui->lbFileSizeInfo->text().contains(QLatin1Char('+')));
        QVERIFY(ui->lbFileSizeInfo->toolTip().isEmpty());
        // An invalid index changes nothing.
        m_page->showPreview(QModelIndex(), IPreviewInterface::NavigationInPreview, false);
        QCOMPARE(ui->lbFileName->text(), QStringLiteral("Nikon_D1_sam..."));
        // A name that looks like markup is shown as written, not as markup.
        ui->lbFileName->setText(QStringLiteral("<s>party</s>"));
        QVERIFY(ui->lbFileName->sizeHint().width() >=
                ui->lbFileName->fontMetrics().horizontalAdvance(ui->lbFileName->text()));
    }

    void fileNameShownAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("tag") << "IMG<b>_0001.NEF"
                             << "IMG<b>_0001";
        QTest::newRow("entities") << "a&lt;b&gt;.NEF"
                                  << "a&lt;b&gt;";
        QTest::newRow("line break") << "x<br>y.NEF"
                                    << "x<br>y";
        QTest::newRow("ampersand") << "Tom & Jerry.NEF"
                                   << "Tom & Jerry";
        QTest::newRow("emoji at the cut")
            << QString::fromUtf8("IMG_0001___\U0001F4F7.NEF") << "IMG_0001___...";
        QTest::newRow("accent at the cut")
            << QString::fromUtf8("IMG_0001___e\u0301t\u00e9.NEF") << "IMG_0001___...";
        QTest::newRow("flag at the cut")
            << QString::fromUtf8("Trip_\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA_01.NEF")
            << QString::fromUtf8("Trip_\U0001F1EB\U0001F1F7...");
        QTest::newRow("skin tone at the cut")
            << QString::fromUtf8("IMG_00001_\U0001F44D\U0001F3FD.NEF") << "IMG_00001_...";
    }

    // The name under the preview and its tool tip show the file's name as
    // written; a long one is cut between whole characters.
    void fileNameShownAsWritten()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QVERIFY(openOnly(name));
        QLabel* label = m_page->form()->lbFileName;
        QCOMPARE(LumTest::shownText(*label), shown);
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &event);
        QCOMPARE(LumTest::shownToolTip(), QFileInfo(name).completeBaseName());
        QToolTip::hideText();
    }

    // Right, Left, the arrows and the film strip step through the browser.
    void stepping()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(open(0));
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        QCOMPARE(shownName(), nameOf(0));
        QVERIFY(m_page->prevButton()->staysHidden());
        QVERIFY(!m_page->nextButton()->staysHidden());
        CFilePreviewWidget* next = m_page->panes()->nextPane();
        QTest::keyClick(m_page.get(), Qt::Key_Right);
        QCOMPARE(shownName(), nameOf(1));
        QCOMPARE(m_page->panes()->currentPane(), next); // rotated, not reloaded
        QCOMPARE(m_page->trigger(), IPreviewInterface::NavigationInPreview);
        m_page->nextButton()->button()->click();
        QCOMPARE(shownName(), nameOf(2));
        QVERIFY(m_page->nextButton()->staysHidden());
        QVERIFY(!m_page->prevButton()->staysHidden());
        m_page->onNextClicked(); // the end
        QCOMPARE(shownName(), nameOf(2));
        QTest::keyClick(m_page.get(), Qt::Key_Left);
        QCOMPARE(shownName(), nameOf(1));
        m_page->prevButton()->button()->click();
        QCOMPARE(shownName(), nameOf(0));

        // A film-strip click shows that photo; with the selection modifier it
        // only toggles the photo's selection.
        const CAbstractFileItemPtr third = row(2).data(FileItemRole).value<CAbstractFileItemPtr>();
        m_page->onFilmStripItemClicked(third, false);
        QCOMPARE(shownName(), nameOf(2));
        const CAbstractFileItemPtr first = row(0).data(FileItemRole).value<CAbstractFileItemPtr>();
        const bool wasSelected = m_controller->isSelected(row(0));
        m_page->onFilmStripItemClicked(first, true);
        QCOMPARE(shownName(), nameOf(2));
        QCOMPARE(m_controller->isSelected(row(0)), !wasSelected);
        // On the shown photo it toggles the shown photo's selection and frame.
        const bool shownSelected = m_controller->isSelected(row(2));
        m_page->onFilmStripItemClicked(third, true);
        QCOMPARE(m_controller->isSelected(row(2)), !shownSelected);
        QCOMPARE(m_page->panes()->currentPane()->hasSelectionFrame(), !shownSelected);
    }

    // Neighbours whose files went away (a card pulled out) are stepped past,
    // by key, arrow or swipe, to the next photo that can be shown; with none
    // left that way the step stays, the bar keeps naming the photo on screen
    // and the arrow hides.
    void vanishedNeighbour_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("gone");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("lands");
        QTest::newRow("a photo past the gap") << 0 << QList<int>{1} << true << 2;
        QTest::newRow("back past the gap") << 2 << QList<int>{1} << false << 0;
        QTest::newRow("a gap at the end") << 1 << QList<int>{2} << true << 1;
        QTest::newRow("a gap at the start") << 1 << QList<int>{0} << false << 1;
        QTest::newRow("gaps to the end") << 0 << QList<int>{1, 2} << true << 0;
    }
    void vanishedNeighbour()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(int, from);
        QFETCH(QList<int>, gone);
        QFETCH(bool, next);
        QFETCH(int, lands);
        const QString fromName = nameOf(from);
        const QString landsName = nameOf(lands);
        QStringList goneNames;
        for (int n : gone)
            goneNames << nameOf(n);
        // The picture the page shows for the photo it should land on.
        QVERIFY(open(lands));
        QVERIFY(waitForFull(m_page->panes()->currentPane()));
        const QImage reference = LumTest::shown(*m_page->panes()->currentPane()->singleView());
        const QString landsLabel = m_page->form()->lbFileName->text();

        QVERIFY(open(from));
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        // Each gone photo loses its raw and any output made of it.
        for (const QString& name : goneNames) {
            const QString base = QFileInfo(name).completeBaseName() + QStringLiteral(".*");
            int removed = 0;
            for (const QString& folder : {m_dir.path(), m_dir.filePath(QStringLiteral("Orvo"))})
                for (const QFileInfo& file : QDir(folder).entryInfoList({base}, QDir::Files))
                    removed += QFile::remove(file.filePath()) ? 1 : 0;
            QVERIFY2(removed > 0, qPrintable(name));
        }
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QVERIFY(waitForFull(pane));
        m_page->checkNavigationButtons();
        CNextPrevButton* arrow = next ? m_page->nextButton() : m_page->prevButton();
        QCOMPARE(arrow->staysHidden(), lands == from);
        const QString label = m_page->form()->lbFileName->text();
        const auto stripCurrent = [this] {
            return m_page->filmStrip()
                ->view()
                ->currentIndex()
                .data(FileItemRole)
                .value<CAbstractFileItemPtr>();
        };
        const CAbstractFileItemPtr shown = stripCurrent();
        const int away = next ? -200 : 200;
        if (lands != from) {
            QTest::keyClick(m_page.get(), next ? Qt::Key_Right : Qt::Key_Left);
            QCOMPARE(shownName(), landsName);
            QCOMPARE(m_page->form()->lbFileName->text(), landsLabel);
            QCOMPARE(stripCurrent(), row(lands).data(FileItemRole).value<CAbstractFileItemPtr>());
            pane = m_page->panes()->currentPane();
            QVERIFY(waitForFull(pane));
            const QImage shot = LumTest::shown(*pane->singleView());
            QVERIFY2(LumTest::meanAbsDifference(shot, reference) < 1.0,
                     qPrintable(QString::number(LumTest::meanAbsDifference(shot, reference))));
            // A swipe back goes past the gap too; the arrow comes back first.
            m_page->checkNavigationButtons();
            QVERIFY(!(next ? m_page->prevButton() : m_page->nextButton())->staysHidden());
            m_page->panes()->setXOffset(-away);
            QVERIFY(next ? m_page->onSwipePrev() : m_page->onSwipeNext());
            QCOMPARE(m_page->panes()->xOffset(), 0);
            QCOMPARE(shownName(), fromName);
            QCOMPARE(m_page->form()->lbFileName->text(), label);
            QCOMPARE(stripCurrent(), shown);
            return;
        }
        QTest::keyClick(m_page.get(), next ? Qt::Key_Right : Qt::Key_Left);
        arrow->button()->click();
        // The carousel does not follow a drag towards nothing to show.
        m_page->onPotentialSwipe(next ? -0.25 : 0.25);
        QCOMPARE(m_page->panes()->xOffset(), 0);
        m_page->panes()->setXOffset(away);
        QVERIFY(!(next ? m_page->onSwipeNext() : m_page->onSwipePrev()));
        QCOMPARE(m_page->panes()->xOffset(), 0);
        QCOMPARE(m_page->panes()->currentPane(), pane);
        QCOMPARE(shownName(), fromName);
        QCOMPARE(m_page->form()->lbFileName->text(), label);
        QCOMPARE(stripCurrent(), shown);

        // A click on its cell in the strip leaves the strip's mark on the
        // shown photo too.
        CFilmStripView* strip = m_page->filmStrip()->view();
        QModelIndex cell;
        for (int row = 0; row < strip->model()->rowCount() && !cell.isValid(); ++row) {
            const QModelIndex index = strip->model()->index(row, 0);
            if (index.data(EffectivePathRole).toString().endsWith(QLatin1Char('/') + goneNames.first()))
                cell = index;
        }
        QVERIFY(cell.isValid());
        strip->scrollTo(cell);
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier,
                          strip->visualRect(cell).center());
        QCOMPARE(shownName(), fromName);
        QCOMPARE(stripCurrent(), shown);
    }

    // Removing the shown photo: the page shows the photo at or before its
    // date, or the next, and returns to the browser when none is left. The
    // film strip keeps showing the browser's photos; a processed photo's
    // output, left behind without its source, stays out of both.
    void pastRemovedItems_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("unprocessed photo") << QStringLiteral("D30.CRW");
        QTest::newRow("processed photo") << QStringLiteral("G2_CRW_0304.CRW");
    }
    void pastRemovedItems()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, first);
        QCOMPARE(stripNames(), gridNames());
        QVERIFY(open(rowOf(first)));
        const QString removed = shownName();
        QSignalSpy closed(m_page.get(), &FilePreviewContainer::requestClose);
        m_controller->selectAll(false);
        QVERIFY(m_controller->setSelected(true, m_page->currentIndex()));
        m_controller->removeSelectedItems();
        QTRY_COMPARE(m_controller->itemCount(), 2);
        QVERIFY(!gridNames().contains(first));
        QCOMPARE(stripNames(), gridNames());
        m_page->invalidate();
        // Another photo shows, or the page went back to the browser when the
        // browser offered none with a file.
        QVERIFY(m_page->currentIndex().isValid() ? shownName() != removed : closed.count() == 1);
        if (!m_page->currentIndex().isValid())
            QVERIFY(m_page->showPreview(row(0), IPreviewInterface::FromBrowser, false));
        // A vanished index when stepping goes the same way.
        while (m_controller->itemCount() > 0) {
            m_controller->selectAll(false);
            QVERIFY(m_controller->setSelected(true, m_page->currentIndex()));
            const int before = m_controller->itemCount();
            m_controller->removeSelectedItems();
            QTRY_COMPARE(m_controller->itemCount(), before - 1);
            QCOMPARE(stripNames(), gridNames());
            if (before - 1 == 0)
                break;
            m_page->onNextClicked();
            if (!m_page->currentIndex().isValid())
                QVERIFY(m_page->showPreview(row(0), IPreviewInterface::FromBrowser, false));
        }
        m_page->invalidate();
        QVERIFY(closed.count() >= 1);
        QVERIFY(m_page->shownItems().isEmpty());
        QVERIFY(!m_page->currentIndex().isValid());
    }

    // "View results" and the browser's compare open the split view; the
    // split is measured by trigger and reported when it ends.
    void splitByTrigger_data()
    {
        QTest::addColumn<int>("trigger");
        QTest::addColumn<int>("method");
        QTest::newRow("view results") << int(IPreviewInterface::ResultsAfterProcessing) << 1;
        QTest::newRow("compare from the browser") << int(IPreviewInterface::CompareFromContextMenu) << 2;
    }
    void splitByTrigger()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(int, trigger);
        QFETCH(int, method);
        QVERIFY(open(processedRow(), IPreviewInterface::PreviewTrigger(trigger), true));
        UiFileViewContainer* ui = m_page->form();
        PreviewStatisticsHandler* statistics = m_page->statistics();
        QVERIFY(m_page->isComparable());
        QVERIFY(m_page->isSplitViewOn());
        QVERIFY(m_page->panes()->currentPane()->isSplitPageCurrent());
        QVERIFY(!ui->compareButton->isEnabled());
        QCOMPARE(ui->compareButton->toolTip(), QStringLiteral("Exit split view to access toggle view"));
        QCOMPARE(ui->splitViewButton->toolTip(), QStringLiteral("Before/after processing split view"));
        QCOMPARE(statistics->splitMethod(), method);
        QCOMPARE(statistics->tab(), 0);
        QVERIFY(!statistics->splitSent());
        QCOMPARE(m_page->panes()->currentPane()->splitView()->beforeView()->descriptionLabel()->text(),
                 QStringLiteral("Original RAW"));
        // The before image arrives.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->compareManager()->state(), int(PreviewCompareManager::Loaded),
                                  60000);
        QTRY_VERIFY(!m_page->panes()->currentPane()->beforeScene()->pixmap().isNull());
        // The handle moves twice.
        m_page->onHandleSplitterHandlePress(true);
        QVERIFY(!m_page->gestureManager()->isEnabled());
        m_page->onHandleSplitterHandlePress(false);
        m_page->onHandleSplitterHandlePress(true);
        m_page->onHandleSplitterHandlePress(false);
        QVERIFY(m_page->gestureManager()->isEnabled());
        QCOMPARE(statistics->sliderMoved(), qint64(2));
        // Off: every pane single, the compare button back, the split reported once.
        ui->splitViewButton->click();
        QVERIFY(!m_page->isSplitViewOn());
        QVERIFY(!m_page->panes()->currentPane()->isSplitPageCurrent());
        QVERIFY(ui->compareButton->isEnabled());
        // On by the button: method 4.
        ui->splitViewButton->click();
        QVERIFY(m_page->isSplitViewOn());
        QCOMPARE(statistics->splitMethod(), 4);
        QVERIFY(!statistics->splitSent());
        QCOMPARE(statistics->sliderMoved(), qint64(0)); // a new measurement counts its own moves
        // Leaving reports it, once; the next photo opens single and at the fit.
        QSignalSpy closed(m_page.get(), &FilePreviewContainer::requestClose);
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        QTest::keyClick(m_page.get(), Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
        for (CFilePreviewWidget* pane :
             {m_page->panes()->previousPane(), m_page->panes()->currentPane(), m_page->panes()->nextPane()}) {
            QVERIFY(!pane->isSplitPageCurrent());
            QVERIFY(qAbs(pane->splitView()->splitterProportions() - 0.5) < 0.02);
        }
        QCOMPARE(FilePreviewZoomLevel::state(), int(FilePreviewZoomLevel::FitToView));
        QVERIFY(!m_page->gestureManager()->isEnabled());
        QVERIFY(m_page->shownItems().isEmpty());
    }

    // A click on the split line's knob moves nothing and ends as a drag of
    // the line does: smooth rendering and gestures come back.
    void knobClick()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(open(processedRow(), IPreviewInterface::ResultsAfterProcessing, true));
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QVERIFY(waitForFull(pane));
        QTRY_VERIFY(pane->afterScene()->isSmooth());
        auto* line = qobject_cast<SplitterHandle*>(pane->splitView()->splitter()->handle(1));
        QVERIFY(line && line->knob() && line->knob()->isVisible());
        const QList<int> sizes = pane->splitView()->splitter()->sizes();
        QTest::mousePress(line->knob(), Qt::LeftButton);
        QVERIFY(!m_page->gestureManager()->isEnabled());
        QVERIFY(!pane->afterScene()->isSmooth());
        QTest::mouseRelease(line->knob(), Qt::LeftButton);
        QVERIFY(m_page->gestureManager()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(pane->afterScene()->isSmooth() && pane->beforeScene()->isSmooth(), 10000);
        QCOMPARE(pane->splitView()->splitter()->sizes(), sizes);
    }

    // Stepping in the split view keeps it and the line; each photo gets one
    // measurement, the next one by image switching; an unprocessed photo
    // turns the comparison off.
    void splitWhileStepping()
    {
        LUM_REQUIRE_TESTDATA();
        const int processed = processedRow();
        const bool forward = processed + 1 < m_controller->itemCount();
        QVERIFY(open(processed, IPreviewInterface::ResultsAfterProcessing, true));
        if (forward)
            m_page->onNextClicked();
        else
            m_page->onPrevClicked();
        // The next photo is not processed: not comparable, every pane single.
        QVERIFY(!m_page->isComparable());
        QVERIFY(!m_page->form()->splitViewButton->isChecked());
        QVERIFY(!m_page->panes()->currentPane()->isSplitPageCurrent());
        QVERIFY(qAbs(m_page->panes()->currentPane()->splitView()->splitterProportions() - 0.5) < 0.02);
        if (forward)
            m_page->onPrevClicked();
        else
            m_page->onNextClicked();
        QCOMPARE(m_page->currentIndex(), row(processed));
        QVERIFY(m_page->isComparable());
        QVERIFY(!m_page->isSplitViewOn()); // entered single
    }

    // Stepping between two processed photos keeps the split line where the
    // user left it.
    void splitLineStaysWhileStepping()
    {
        LUM_REQUIRE_TESTDATA();
        const int processed = processedRow();
        QVERIFY(processed >= 0);
        const bool forward = processed + 1 < m_controller->itemCount();
        const int neighbour = forward ? processed + 1 : processed - 1;
        const QString output =
            m_dir.filePath(QStringLiteral("Orvo/") + QFileInfo(nameOf(neighbour)).completeBaseName() +
                           QStringLiteral(".dng"));
        QVERIFY(LumTest::writeLinearDng(output, 640, 480, "Canon", "Canon PowerShot G2"));
        // The neighbour is processed too, as the saver marks it.
        const CAbstractFileItemPtr item = row(neighbour).data(FileItemRole).value<CAbstractFileItemPtr>();
        QVERIFY(item);
        item->setAttribute(faProcessedPath, output, true);
        item->setAttribute(faProcessingStatus, ItemProcessed, true);
        QVERIFY(open(processed, IPreviewInterface::ResultsAfterProcessing, true));
        QVERIFY(m_page->isSplitViewOn());
        m_page->panes()->currentPane()->splitView()->setSplitterProportions(0.3);
        if (forward)
            m_page->onNextClicked();
        else
            m_page->onPrevClicked();
        QCOMPARE(m_page->currentIndex(), row(neighbour));
        QVERIFY(m_page->isSplitViewOn());
        const double ratio = m_page->panes()->currentPane()->splitView()->splitterProportions();
        QVERIFY2(qAbs(ratio - 0.3) < 0.02, qPrintable(QString::number(ratio)));
    }

    // Hold-to-compare by the button, Ctrl+D and the middle button.
    void toggle_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("button") << 1;
        QTest::newRow("keyboard") << 2;
        QTest::newRow("middle button") << 3;
    }
    void toggle()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(int, method);
        QVERIFY(open(processedRow()));
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        UiFileViewContainer* ui = m_page->form();
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QVERIFY(waitForFull(pane));
        QVERIFY(m_page->isComparable());
        QVERIFY(!m_page->isSplitViewOn());
        QCOMPARE(ui->compareButton->toolTip(), QStringLiteral("Before/after toggle view (Ctrl+D)"));
        auto press = [&](bool down) {
            switch (method) {
            case 1:
                if (down)
                    QTest::mousePress(ui->compareButton, Qt::LeftButton);
                else
                    QTest::mouseRelease(ui->compareButton, Qt::LeftButton);
                break;
            case 2:
                if (down)
                    QTest::keyPress(m_page.get(), Qt::Key_D, Qt::ControlModifier);
                else
                    QTest::keyRelease(m_page.get(), Qt::Key_D, Qt::ControlModifier);
                break;
            default:
                m_page->onCurrentPreviewMouseButtonPress(Qt::MiddleButton, down);
                break;
            }
        };
        press(true);
        QVERIFY(m_page->isToggleViewActive());
        QCOMPARE(pane->singleView()->scene(), static_cast<QGraphicsScene*>(pane->beforeScene()));
        QCOMPARE(m_page->statistics()->toggleMethod(), method);
        QCOMPARE(ui->compareButton->iconPath(ORVO_Lumetrav1::CBaseButton::Normal),
                 QStringLiteral(":/icons/FilePreview/QC_Down.svg"));
        QVERIFY(m_page->comparisonPainter()->isVisible());
        QVERIFY(!m_page->beginSingleViewCompare(1)); // already active
        press(false);
        QVERIFY(!m_page->isToggleViewActive());
        QCOMPARE(pane->singleView()->scene(), static_cast<QGraphicsScene*>(pane->afterScene()));
        QCOMPARE(ui->compareButton->iconPath(ORVO_Lumetrav1::CBaseButton::Normal),
                 QStringLiteral(":/icons/FilePreview/QC_Idle.svg"));
        // The overlay names the processed image, then fades.
        QVERIFY(m_page->comparisonPainter()->isVisible());

        // In the split view the toggle does nothing; switching the split on
        // during a toggle ends the toggle.
        ui->splitViewButton->click();
        QVERIFY(!m_page->beginSingleViewCompare(method));
        ui->splitViewButton->click();
        press(true);
        QVERIFY(m_page->isToggleViewActive());
        m_page->onSplitViewToggled(true);
        QVERIFY(!m_page->isToggleViewActive());
        QVERIFY(pane->isSplitPageCurrent());
    }

    // Ctrl+D shows the original only while both keys are held: letting go
    // of either ends it, whatever the release says of the modifiers.
    void toggleKeysReleased_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("modifiers");
        QTest::newRow("D, then Ctrl")
            << QList<int>{Qt::Key_D, Qt::Key_Control} << QList<int>{Qt::ControlModifier, Qt::NoModifier};
        QTest::newRow("Ctrl, then D")
            << QList<int>{Qt::Key_Control, Qt::Key_D} << QList<int>{Qt::NoModifier, Qt::NoModifier};
        // Ctrl's release went to another window.
        QTest::newRow("D alone") << QList<int>{Qt::Key_D} << QList<int>{Qt::NoModifier};
        QTest::newRow("D with Shift added")
            << QList<int>{Qt::Key_D, Qt::Key_Shift, Qt::Key_Control}
            << QList<int>{Qt::ControlModifier | Qt::ShiftModifier, Qt::ControlModifier, Qt::NoModifier};
    }
    void toggleKeysReleased()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, modifiers);
        QVERIFY(open(processedRow()));
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QVERIFY(waitForFull(pane));
        for (int round = 0; round < 2; ++round) {
            QTest::keyPress(m_page.get(), Qt::Key_D, Qt::ControlModifier);
            QVERIFY(m_page->isToggleViewActive());
            for (int i = 0; i < keys.size(); ++i) {
                QKeyEvent release(QEvent::KeyRelease, keys.at(i), Qt::KeyboardModifiers(modifiers.at(i)));
                QApplication::sendEvent(m_page.get(), &release);
                QVERIFY2(!m_page->isToggleViewActive(), qPrintable(QString::number(i)));
                QCOMPARE(pane->singleView()->scene(), static_cast<QGraphicsScene*>(pane->afterScene()));
            }
        }
    }

    void unprocessedRefusesComparison()
    {
        LUM_REQUIRE_TESTDATA();
        const int plain = rowOf(QStringLiteral("D30.CRW"));
        QVERIFY(open(plain));
        QVERIFY(!m_page->isComparable());
        QVERIFY(!m_page->form()->splitViewButton->isEnabled());
        QVERIFY(!m_page->form()->compareButton->isEnabled());
        QVERIFY(!m_page->beginSingleViewCompare(2));
        m_page->onCurrentPreviewMouseButtonPress(Qt::MiddleButton, true);
        QVERIFY(!m_page->isToggleViewActive());
        // A forced split of an unprocessed photo does not take.
        QVERIFY(m_page->showPreview(row(plain), IPreviewInterface::CompareFromContextMenu, true));
        QVERIFY(!m_page->isSplitViewOn());
    }

    // Touch swipes and drags over the preview area step and slide the
    // carousel at the fit zoom; pans and pinches act on the pane.
    void touchGestures()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(open(0));
        QWidget* area = m_page->form()->previewContainer;
        QCursor::setPos(area->mapToGlobal(area->rect().center()));
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QVERIFY(waitForFull(pane));
        QVERIFY(pane->zoomController()->fitTracking());
        QTouchDevice* screen = QTest::createTouchDevice(QTouchDevice::TouchScreen);
        const QSizeF size = area->size();
        auto send = [&](QEvent::Type type, const QList<QTouchEvent::TouchPoint>& points, quint64 time) {
            QTouchEvent event(type, screen, Qt::NoModifier, Qt::TouchPointStates(), points);
            event.setTimestamp(time);
            QCoreApplication::sendEvent(area, &event);
        };
        QSignalSpy hide(m_page.get(), &FilePreviewContainer::prevNextButtonsStayHidden);
        // A flick to the left: the next photo.
        const QPointF start(600, 300);
        send(QEvent::TouchBegin, {contact(0, start, start, size)}, 1000);
        QCOMPARE(hide.count(), 1);
        QVERIFY(m_page->nextButton()->staysHidden());
        send(QEvent::TouchUpdate, {contact(0, start, start + QPointF(-80, 2), size)}, 1010);
        send(QEvent::TouchUpdate, {contact(0, start, start + QPointF(-160, 3), size)}, 1020);
        send(QEvent::TouchEnd, {contact(0, start, start + QPointF(-160, 3), size)}, 1030);
        QTRY_COMPARE(shownName(), nameOf(1));
        QCOMPARE(m_page->panes()->xOffset(), 0);
        QVERIFY(waitForFull(m_page->panes()->currentPane()));
        QVERIFY(m_page->panes()->currentPane()->zoomController()->fitTracking());
        // A potential swipe drags the carousel; towards a side without a
        // neighbour it stays put.
        m_page->onPotentialSwipe(-0.25);
        QCOMPARE(m_page->panes()->xOffset(), qRound(-0.25 * area->width()));
        m_page->onPotentialSwipe(0.0);
        QTRY_COMPARE(m_page->panes()->xOffset(), 0);
        // A swipe to the next photo slides the carousel on, not back, before
        // it steps.
        m_page->onPotentialSwipe(-0.25);
        int farthest = 0;
        // Every value the slide takes, its last one included: a loaded
        // machine may show only that one.
        QPointer<QPropertyAnimation> followed;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            auto* slide = m_page->panes()->findChild<QPropertyAnimation*>();
            if (!slide || slide == followed)
                return;
            followed = slide;
            QObject::connect(slide, &QVariantAnimation::valueChanged, &watch,
                             [&](const QVariant& value) { farthest = std::min(farthest, value.toInt()); });
        });
        watch.start();
        QVERIFY(m_page->onSwipeNext());
        watch.stop();
        QVERIFY2(farthest < -area->width() / 2, qPrintable(QString::number(farthest)));
        QCOMPARE(shownName(), nameOf(2));
        QCOMPARE(m_page->panes()->xOffset(), 0);
        m_page->onNextClicked();
        QCOMPARE(shownName(), nameOf(2));
        QVERIFY(waitForFull(m_page->panes()->currentPane()));
        m_page->onPotentialSwipe(-0.25);
        QCOMPARE(m_page->panes()->xOffset(), 0);
        // A swipe whose offset points the other way still steps.
        m_page->onPotentialSwipe(0.2);
        QVERIFY(m_page->panes()->xOffset() > 0);
        QVERIFY(m_page->onSwipePrev());
        QCOMPARE(shownName(), nameOf(1));
        QCOMPARE(m_page->panes()->xOffset(), 0);

        // A two-finger pinch zooms in; then swipes are ignored, pans scroll.
        pane = m_page->panes()->currentPane();
        QVERIFY(waitForFull(pane));
        const double fit = pane->zoomController()->zoom();
        const QPointF a(500, 300), b(700, 300);
        send(QEvent::TouchBegin, {contact(0, a, a, size), contact(1, b, b, size)}, 2000);
        for (int i = 1; i <= 4; ++i)
            send(QEvent::TouchUpdate,
                 {contact(0, a, a + QPointF(-20 * i, 0), size), contact(1, b, b + QPointF(20 * i, 0), size)},
                 quint64(2000 + 10 * i));
        QTRY_VERIFY(pane->zoomController()->zoom() > fit);
        send(QEvent::TouchEnd,
             {contact(0, a, a + QPointF(-80, 0), size), contact(1, b, b + QPointF(80, 0), size)}, 2100);
        QVERIFY(!pane->zoomController()->fitTracking());
        QVERIFY(!m_page->onSwipeNext());
        m_page->onPotentialSwipe(-0.3);
        QCOMPARE(m_page->panes()->xOffset(), 0);
        QCOMPARE(shownName(), nameOf(1));

        // A click a moment after the gesture toggles the selection, also when
        // the wall clock was set back meanwhile (a corrected clock).
        LumTest::setWallClockOffset(-3600 * 1000);
        QTest::qWait(600);
        const QModelIndex current = m_page->currentIndex();
        const bool selected = m_controller->isSelected(current);
        m_page->onCurrentPreviewMouseButtonPress(Qt::LeftButton, false);
        LumTest::setWallClockOffset(0);
        QTRY_COMPARE(m_controller->isSelected(current), !selected);
    }

    // Touchpad touches over the page go through the bridge to the same
    // gestures.
    void touchpadGestures()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(open(0));
        QVERIFY(m_page->touchpad()->isInitialized());
        QWidget* area = m_page->form()->previewContainer;
        QCursor::setPos(area->mapToGlobal(area->rect().center()));
        QVERIFY(waitForFull(m_page->panes()->currentPane()));
        // The bridge's road: the content follows two fingers to the left,
        // then comes to rest.
        DirectManipulation* bridge = m_page->touchpad();
        bridge->resetViewport();
        for (int i = 0; i <= 6; ++i)
            bridge->onContentUpdated(QPointF(-30.0 * i, 0));
        bridge->onViewportReady();
        QTRY_COMPARE(shownName(), nameOf(1));
    }

    // A photo still rendering when the page is hidden or the window is
    // minimised stops rendering, and is rendered once the page shows again.
    void renderingResumesOnShow_data()
    {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("page hidden") << false;
        QTest::newRow("window minimised") << true;
    }
    void renderingResumesOnShow()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(bool, minimise);
        QVERIFY(open(rowOf(QStringLiteral("D30.CRW"))));
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QCOMPARE(pane->previewState(), int(CFilePreviewWidget::FullPreviewLoading));
        QSignalSpy cancelled(pane, &CFilePreviewWidget::cancelLoading);
        if (minimise)
            m_page->setWindowState(Qt::WindowMinimized);
        else
            m_page->hide();
        QTRY_COMPARE(cancelled.count(), 1);
        QVERIFY(!m_page->progressPainter()->isProgressActive());
        if (minimise)
            m_page->setWindowState(Qt::WindowNoState);
        else
            m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QVERIFY(m_page->progressPainter()->isProgressActive() ||
                pane->previewState() == CFilePreviewWidget::FullPreviewShown);
        QVERIFY(waitForFull(pane));
        QCOMPARE(pane->previewState(), int(CFilePreviewWidget::FullPreviewShown));
        QVERIFY(pane->afterScene()->pixmap().width() > 1000);
        QVERIFY(!m_page->progressPainter()->isProgressActive());
    }

    // The original's render for the split view, stopped with the pane when
    // the window is minimised, starts again once the pane shows its photo.
    void comparisonResumesOnShow()
    {
        LUM_REQUIRE_TESTDATA();
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QVERIFY(m_page->showPreview(row(processedRow()), IPreviewInterface::FromBrowser, false));
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QCOMPARE(pane->previewState(), int(CFilePreviewWidget::FullPreviewLoading));
        m_page->form()->splitViewButton->click();
        QVERIFY(m_page->isSplitViewOn());
        QCOMPARE(m_page->compareManager()->state(), int(PreviewCompareManager::Loading));
        m_page->setWindowState(Qt::WindowMinimized);
        m_page->setWindowState(Qt::WindowNoState);
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QVERIFY(waitForFull(pane));
        QTRY_COMPARE_WITH_TIMEOUT(m_page->compareManager()->state(), int(PreviewCompareManager::Loaded),
                                  60000);
        QTRY_VERIFY(!m_page->progressPainter()->isProgressActive());
    }

    // A neighbour pane that stops its own rendering off screen (the window
    // minimised) leaves the shown photo's original rendering.
    void neighbourLeavesTheComparison()
    {
        LUM_REQUIRE_TESTDATA();
        QCOMPARE(processedRow(), 0);
        QVERIFY(open(1));
        CFilePreviewWidget* first = m_page->panes()->currentPane();
        QCOMPARE(first->previewState(), int(CFilePreviewWidget::FullPreviewLoading));
        m_page->onPrevClicked();
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QVERIFY(pane != first);
        QVERIFY(m_page->isComparable());
        m_page->form()->splitViewButton->click();
        QVERIFY(m_page->isSplitViewOn());
        QVERIFY(waitForFull(pane));
        QTRY_COMPARE(m_page->compareManager()->state(), int(PreviewCompareManager::Loading));
        if (first->previewState() != CFilePreviewWidget::FullPreviewLoading)
            QSKIP("The neighbour finished its rendering first");
        m_page->hide();
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QTRY_COMPARE_WITH_TIMEOUT(m_page->compareManager()->state(), int(PreviewCompareManager::Loaded),
                                  60000);
    }

    // Stepping on while the original is held up in the toggle view ends the
    // toggle on its pane: back on the photo, the pane shows the photo.
    void steppingOnEndsTheToggle()
    {
        LUM_REQUIRE_TESTDATA();
        const int processed = processedRow();
        QVERIFY(open(processed));
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QVERIFY(waitForFull(pane));
        QTRY_COMPARE(m_page->compareManager()->state(), int(PreviewCompareManager::Loaded));
        m_page->onCurrentPreviewMouseButtonPress(Qt::MiddleButton, true);
        QVERIFY(m_page->isToggleViewActive());
        const bool forward = processed < 2;
        forward ? m_page->onNextClicked() : m_page->onPrevClicked();
        QCOMPARE(pane->singleView()->scene(), static_cast<QGraphicsScene*>(pane->afterScene()));
        m_page->onCurrentPreviewMouseButtonPress(Qt::MiddleButton, false);
        QVERIFY(waitForFull(m_page->panes()->currentPane()));
        forward ? m_page->onPrevClicked() : m_page->onNextClicked();
        QCOMPARE(m_page->currentIndex(), row(processed));
        QCOMPARE(m_page->panes()->currentPane(), pane);
        QVERIFY(waitForFull(pane));
        QCOMPARE(pane->singleView()->scene(), static_cast<QGraphicsScene*>(pane->afterScene()));
        QVERIFY(!m_page->isToggleViewActive());
    }

    // A right click opens the browser's menu after 200 ms; a left click
    // toggles the selection unless a double click follows.
    void mouseOnPane()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(open(1));
        const QModelIndex current = m_page->currentIndex();
        const bool selected = m_controller->isSelected(current);
        m_page->onCurrentPreviewMouseButtonPress(Qt::LeftButton, false);
        QTRY_COMPARE(m_controller->isSelected(current), !selected);
        QCOMPARE(m_page->panes()->currentPane()->hasSelectionFrame(), !selected);
        m_page->onCurrentPreviewMouseButtonPress(Qt::LeftButton, false);
        m_page->onCurrentPreviewMouseButtonDblClick(Qt::LeftButton);
        QTest::qWait(400);
        QCOMPARE(m_controller->isSelected(current), !selected);
        // A click followed at once by a step was meant for the photo left:
        // it changes neither that photo's selection nor the next one's.
        const QModelIndex next = row(2);
        const bool nextSelected = m_controller->isSelected(next);
        m_page->onCurrentPreviewMouseButtonPress(Qt::LeftButton, false);
        m_page->onNextClicked();
        QCOMPARE(m_page->currentIndex(), next);
        QTest::qWait(400);
        QCOMPARE(m_controller->isSelected(next), nextSelected);
        QCOMPARE(m_controller->isSelected(current), !selected);
    }

    // Removing the shown photo shows the one at or before its date;
    // removing another photo leaves the shown one on screen.
    void removingPhotos()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(open(1));
        const qint64 date = m_page->currentItemDate();
        QVERIFY(removeItem(m_page->currentIndex()));
        const QModelIndex atOrBefore = m_controller->indexAtOrBeforeDate(date);
        QVERIFY(atOrBefore.isValid());
        QVERIFY(atOrBefore != m_controller->indexAtOrAfterDate(date)); // the photos tell them apart
        const QString expected = QFileInfo(atOrBefore.data(EffectivePathRole).toString()).fileName();
        m_page->invalidate();
        QCOMPARE(shownName(), expected);
        const QModelIndex other = row(0) == m_page->currentIndex() ? row(1) : row(0);
        QVERIFY(other.isValid() && other != m_page->currentIndex());
        QVERIFY(removeItem(other));
        m_page->invalidate();
        QCOMPARE(shownName(), expected);
    }

    // Removing the shown photo when the photo at its date, on the side the
    // page steps to, has lost its files: the nearest photo that still has
    // them shows, even on the other side, rather than the browser.
    void removedPastAPhotoWithoutFiles_data()
    {
        QTest::addColumn<bool>("next");
        QTest::newRow("browser removal") << true;
        QTest::newRow("previous on a removed photo") << false;
    }
    void removedPastAPhotoWithoutFiles()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(bool, next);
        QVERIFY(open(1));
        const qint64 date = m_page->currentItemDate();
        QVERIFY(removeItem(m_page->currentIndex()));
        const QModelIndex gone =
            next ? m_controller->indexAtOrBeforeDate(date) : m_controller->indexAtOrAfterDate(date);
        QVERIFY(gone.isValid());
        const QString left = nameOf(row(0) == gone ? 1 : 0);
        for (const int role :
             {int(EffectivePathRole), int(ExistingFileRole), int(OriginalPathRole), int(ProcessedPathRole)})
            QFile::remove(gone.data(role).toString());
        QVERIFY(!QFileInfo::exists(CQueueBrowserUtils::imagePathForIndex(gone)));
        QCOMPARE(m_controller->itemCount(), 2);
        QSignalSpy closed(m_page.get(), &FilePreviewContainer::requestClose);
        next ? m_page->invalidate() : m_page->onPrevClicked();
        QCOMPARE(closed.count(), 0);
        QCOMPARE(shownName(), left);
    }

    // Data changes that may move the photos (no roles named, or a processed
    // path) refresh the arrows a moment later; other roles leave them.
    void arrowsFollowDataChanges_data()
    {
        QTest::addColumn<QVector<int>>("roles");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("no roles") << QVector<int>() << true;
        QTest::newRow("processed path") << QVector<int>{ProcessedPathRole} << true;
        QTest::newRow("picture only") << QVector<int>{Qt::DecorationRole} << false;
    }
    void arrowsFollowDataChanges()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QVector<int>, roles);
        QFETCH(bool, refreshed);
        QVERIFY(open(m_controller->itemCount() - 1));
        QTRY_VERIFY(m_page->nextButton()->staysHidden());
        // Stale arrows: the last photo offering a next one.
        m_page->nextButton()->stayVisible();
        emit m_controller->model()->dataChanged(row(0), row(0), roles);
        QTest::qWait(1500);
        QCOMPARE(m_page->nextButton()->staysHidden(), refreshed);
    }

    // When the browser's row for the shown photo is made anew (a filter hid
    // it and shows it again), the same photo is shown again while its files
    // are there; when they went away meanwhile, another photo shows or the
    // page goes back to the browser.
    void reshownAfterItsRowCameBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("hidingFilter");
        QTest::addColumn<QStringList>("removedFiles");
        QTest::newRow("unprocessed photo")
            << QStringLiteral("D30.CRW") << int(QueueBrowser::Optimized) << QStringList();
        QTest::newRow("processed photo")
            << QStringLiteral("G2_CRW_0304.dng") << int(QueueBrowser::Unprocessed) << QStringList();
        QTest::newRow("unprocessed photo, file gone")
            << QStringLiteral("D30.CRW") << int(QueueBrowser::Optimized) << QStringList{"D30.CRW"};
        QTest::newRow("processed photo, files gone")
            << QStringLiteral("G2_CRW_0304.dng") << int(QueueBrowser::Unprocessed)
            << QStringList{"G2_CRW_0304.CRW", "Orvo/G2_CRW_0304.dng"};
    }
    void reshownAfterItsRowCameBack()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, name);
        QFETCH(int, hidingFilter);
        QFETCH(QStringList, removedFiles);
        QVERIFY(open(rowOf(name)));
        QCOMPARE(shownName(), name);
        QSignalSpy closed(m_page.get(), &FilePreviewContainer::requestClose);
        for (const QString& file : removedFiles)
            QVERIFY(QFile::remove(m_dir.filePath(file)));
        m_controller->setFilter(hidingFilter);
        QVERIFY(!gridNames().contains(name));
        m_controller->setFilter(0);
        QVERIFY(gridNames().contains(name));
        QVERIFY(!m_page->currentIndex().isValid());
        m_page->invalidate();
        if (removedFiles.isEmpty())
            QCOMPARE(shownName(), name);
        else
            QVERIFY(m_page->currentIndex().isValid() ? shownName() != name : closed.count() == 1);
    }

    // A processed photo whose output cannot be rendered offers no comparison.
    void unrenderableOutputRefusesComparison()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(damageOutput());
        QVERIFY(open(processedRow()));
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QVERIFY(waitForFull(pane));
        QCOMPARE(pane->previewState(), int(CFilePreviewWidget::PreviewUnavailable));
        QVERIFY(!m_page->isComparable());
        QVERIFY(!m_page->form()->splitViewButton->isEnabled());
        QVERIFY(!m_page->form()->compareButton->isEnabled());
        QVERIFY(!m_page->beginSingleViewCompare(2));
    }

    // The toggle held while the shown output turns out unreadable ends with
    // it: the next photo loaded into that pane shows its own picture, not
    // the empty original scene.
    void toggleEndsWhenOutputUnavailable()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(damageOutput());
        const int processed = processedRow();
        const int other = processed == 1 ? 2 : 1;
        QVERIFY(open(other));
        // No events between: the output's render is still running when
        // Ctrl+D goes down.
        QVERIFY(m_page->showPreview(row(processed), IPreviewInterface::FromBrowser, false));
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        QCOMPARE(pane->previewState(), int(CFilePreviewWidget::FullPreviewLoading));
        QVERIFY(m_page->beginSingleViewCompare(2));
        QVERIFY(waitForFull(pane));
        QCOMPARE(pane->previewState(), int(CFilePreviewWidget::PreviewUnavailable));
        QCOMPARE(pane->singleView()->scene(), static_cast<QGraphicsScene*>(pane->afterScene()));
        QVERIFY(!m_page->comparisonPainter()->isVisible());
        QCOMPARE(m_page->form()->compareButton->iconPath(ORVO_Lumetrav1::CBaseButton::Normal),
                 QStringLiteral(":/icons/FilePreview/QC_Idle.svg"));
        m_page->endSingleViewCompare(FilePreviewContainer::ShowVisibleImageName); // Ctrl+D let go
        QVERIFY(!m_page->comparisonPainter()->isVisible());

        // Another photo in the same pane, from the film strip.
        m_page->onFilmStripItemClicked(row(other).data(FileItemRole).value<CAbstractFileItemPtr>(), false);
        QCOMPARE(m_page->panes()->currentPane(), pane);
        QVERIFY(waitForFull(pane));
        QCOMPARE(pane->previewState(), int(CFilePreviewWidget::FullPreviewShown));
        const QImage shot = LumTest::shown(*pane->singleView());
        pane->setAfterImageForSingleMode(true);
        const QImage photo = LumTest::shown(*pane->singleView());
        QVERIFY2(LumTest::meanLevel(photo) > 10, qPrintable(QString::number(LumTest::meanLevel(photo))));
        QCOMPARE(LumTest::meanAbsDifference(shot, photo), 0.0);
    }

    // A processed photo whose raw was damaged after processing: the split
    // and the toggle view show no original rather than the thumbnail the
    // pane holds until the original arrives, which was made from the output
    // and so passed the output off as the original.
    void unrenderableOriginalShowsNoProcessedPicture_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("split view") << true;
        QTest::newRow("toggle view") << false;
    }
    void unrenderableOriginalShowsNoProcessedPicture()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(bool, split);
        const QModelIndex processed = row(processedRow());
        // Each ask for the thumbnail takes its loading one step further.
        const auto thumbnailReady = [&processed] {
            processed.data(Qt::DecorationRole);
            return processed.data(ThumbnailStateRole).toInt() == tlsHiResReady;
        };
        QTRY_VERIFY(thumbnailReady());
        QFile raw(m_paths.first());
        QVERIFY(raw.resize(64 * 1024));
        QVERIFY(open(processedRow(), IPreviewInterface::ResultsAfterProcessing, split));
        CFilePreviewWidget* pane = m_page->panes()->currentPane();
        // The output's thumbnail stands in for both pictures at first.
        QVERIFY(!pane->beforeScene()->pixmap().isNull());
        QVERIFY(m_page->isComparable());
        QTRY_COMPARE(m_page->compareManager()->state(), int(PreviewCompareManager::LoadFailed));
        QVERIFY(waitForFull(pane));
        QCOMPARE(pane->previewState(), int(CFilePreviewWidget::FullPreviewShown));
        QVERIFY(pane->beforeScene()->pixmap().isNull());
        QTRY_VERIFY(!m_page->progressPainter()->isProgressActive());
        QWidget* shown = pane->splitView();
        if (split) {
            QVERIFY(pane->isSplitPageCurrent());
        } else {
            QVERIFY(m_page->beginSingleViewCompare(1));
            QCOMPARE(pane->singleView()->scene(), static_cast<QGraphicsScene*>(pane->beforeScene()));
            shown = pane->singleView();
        }
        // Where the original belongs, the background, not the processed picture.
        const QImage shot = LumTest::shown(*shown);
        for (int y = shot.height() / 4; y < shot.height() * 3 / 4; y += 7)
            for (int x = shot.width() / 8; x < shot.width() * 3 / 8; x += 7)
                QCOMPARE(QColor(shot.pixel(x, y)), QColor(Qt::black));
    }
};

LUM_TEST_MAIN(tst_FilePreviewContainer)
#include "tst_FilePreviewContainer.moc"
