/*
 * Runs CFileDataModel against small raws written to a temporary folder and, for thumbnails,
 * against a real camera file. Most tests hand files to the model's collection through
 * ModelFixture::addSource(), where they stay pending until ModelFixture::merge() turns them into
 * rows; the scan tests go through addFilesSource() and wait for the model's signals. The engine is
 * started once, while init() and cleanup() give each test a new model watched by a
 * QAbstractItemModelTester. The temporary folder is shared by the tests, so those that need
 * particular outputs beside a raw use subfolders of their own. Tests that load pictures, or in
 * which the model changes outside its notices, drop the tester first.
 */
#include "ModelFixture.h"

#include "RiVurezaDizev/modules/correctionEngine/ExifFixture.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/FakeTask.h"

#include "modules/qvStandalone/common/FilesListSource.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmap.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include "support/ProgramStart.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/GlobalTasksPool.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The third argument of dataChanged is the list of roles; an empty one means, by Qt's convention,
// that any role may have changed.
QVector<int> rolesOf(const QList<QVariant>& dataChangedArguments)
{
    return dataChangedArguments.at(2).value<QVector<int>>();
}

/// Small raws IMG_0.dng … in dir; fewer when one cannot be written.
QFileInfoList writeDngs(const QTemporaryDir& dir, int count)
{
    QFileInfoList files;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("IMG_%1.dng").arg(i));
        // Stopping at the first failure gives a short list, which the callers detect by comparing
        // its size with the count they asked for.
        if (!LumTest::writeMosaicDng(path, 32, 32, "Canon", "Canon EOS 6D"))
            break;
        files << QFileInfo(path);
    }
    return files;
}

} // namespace

class tst_FileDataModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The engine and the type registrations belong to the process, so once before the first
        // test is enough; the models made later rely on both.
        QVERIFY(LumTest::startEngineAndModules());
        qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
        CachedImageInfo::registerMetaType();
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        m_model.reset(new CFileDataModel(new CFileItemAttributesProvider(nullptr)));
        // The tester follows the model's signals and checks its indexes, counts and data around
        // them. In this mode a broken model rule fails the running test.
        m_tester.reset(new QAbstractItemModelTester(m_model.get(),
                                                    QAbstractItemModelTester::FailureReportingMode::QtTest));
    }

    void cleanup()
    {
        // The tester refers to the model, so it goes first.
        m_tester.reset();
        m_model.reset();
    }

    // Each row sets one attribute of a plain source item (no buddy, no
    // output) without notification and reads one role.
    void roles_data()
    {
        QTest::addColumn<int>("attribute");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");

        const QVariant none;
        const QString path = m_dir.filePath(QStringLiteral("IMG_1.dng"));
        // An attribute of -1 means that nothing is set and the role is read from the item as
        // merged. An expected value of none asks for an invalid variant, which differs from a
        // valid but empty string.
        QTest::newRow("display") << -1 << none << int(Qt::DisplayRole) << QVariant("IMG_1 - RAW");
        // 132 is Qt::AlignCenter, that is AlignHCenter (4) plus AlignVCenter (128).
        QTest::newRow("alignment") << -1 << none << int(Qt::TextAlignmentRole) << QVariant(132);
        QTest::newRow("tool tip") << -1 << none << int(Qt::ToolTipRole) << QVariant("IMG_1.dng");
        QTest::newRow("tool tip of a failure") << int(faErrorCode) << QVariant(6) << int(Qt::ToolTipRole)
                                               << QVariant("IMG_1.dng a processing error occurred.");
        QTest::newRow("effective path") << -1 << none << int(EffectivePathRole) << QVariant(path);
        QTest::newRow("original path without buddy") << -1 << none << int(OriginalPathRole) << none;
        QTest::newRow("no existing output") << -1 << none << int(ExistingFileRole) << QVariant(QString());
        // This role answers only for a file that is on disk, so the raw's own path serves as the
        // output here. The next row uses a path that need not exist, because ProcessedPathRole
        // passes it on unchecked.
        QTest::newRow("existing output")
            << int(faProcessedPath) << QVariant(path) << int(ExistingFileRole) << QVariant(path);
        QTest::newRow("processed path") << int(faProcessedPath) << QVariant("/out/IMG_1.jpg")
                                        << int(ProcessedPathRole) << QVariant("/out/IMG_1.jpg");
        QTest::newRow("kind") << -1 << none << int(ItemKindRole) << QVariant(1);
        QTest::newRow("status") << int(faProcessingStatus) << QVariant(1) << int(ProcessingStatusRole)
                                << QVariant(1);
        QTest::newRow("has buddy") << -1 << none << int(HasBuddyRole) << QVariant(false);
        QTest::newRow("loaded size") << int(faLoadedImageSize) << QVariant(QSize(30, 20))
                                     << int(LoadedImageSizeRole) << QVariant(QSize(30, 20));
        QTest::newRow("header row") << -1 << none << int(HeaderRowRole) << none;
        QTest::newRow("no role 269") << -1 << none << 269 << none;
        // Visibility is told to the model through setData(), as thumbnails() does; reading the
        // role back gives nothing.
        QTest::newRow("visible is write-only") << -1 << none << int(VisibleRole) << none;
        QTest::newRow("header checked") << -1 << none << int(HeaderCheckedRole) << none;
        QTest::newRow("group date") << int(faGroupDateTime)
                                    << QVariant(QDateTime(QDate(2021, 3, 4), QTime(5, 6)))
                                    << int(GroupDateRole)
                                    << QVariant(QDateTime(QDate(2021, 3, 4), QTime(5, 6)));
        QTest::newRow("shoot date text")
            << int(faShootDateTime) << QVariant(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)))
            << int(ShootDateTextRole) << QVariant("04 Mar 2021 05:06:07");
        // An unknown date gives a valid empty string, so a view shows no text; an ISO level of 0
        // below is treated in the same way.
        QTest::newRow("shoot date invalid")
            << int(faShootDateTime) << QVariant(QDateTime()) << int(ShootDateTextRole) << QVariant(QString());
        QTest::newRow("ISO") << int(faIsoLevel) << QVariant(200u) << int(IsoRole) << QVariant(200u);
        QTest::newRow("ISO text") << int(faIsoLevel) << QVariant(200u) << int(IsoTextRole)
                                  << QVariant("ISO 200");
        QTest::newRow("ISO 0 text") << int(faIsoLevel) << QVariant(0u) << int(IsoTextRole)
                                    << QVariant(QString());
        // 1.0 / 250 is 0.004 s and is written as a fraction.
        QTest::newRow("exposure text")
            << int(faExposureTime) << QVariant(1.0 / 250) << int(ExposureTimeTextRole) << QVariant("1/250\"");
        QTest::newRow("aperture text")
            << int(faAperture) << QVariant(2.8) << int(ApertureTextRole) << QVariant("f/2.8");
        QTest::newRow("no progress") << -1 << none << int(ProcessingProgressRole) << QVariant(0.0);
        QTest::newRow("progress") << int(faProcessingProgress) << QVariant(0.5) << int(ProcessingProgressRole)
                                  << QVariant(0.5);
        QTest::newRow("camera file of another maker")
            << -1 << none << int(CameraOriginalPathRole) << QVariant(QString());
        QTest::newRow("no error") << -1 << none << int(ErrorCodeRole) << QVariant(0);
        QTest::newRow("error") << int(faErrorCode) << QVariant(6) << int(ErrorCodeRole) << QVariant(6);
        // Without a running animation the value is 1.0, the end of a fade-in, so a delegate needs
        // no special case for it.
        QTest::newRow("no fade-in running") << -1 << none << int(ThumbnailAnimationRole) << QVariant(1.0);
    }
    void roles()
    {
        QFETCH(int, attribute);
        QFETCH(QVariant, value);
        QFETCH(int, role);
        QFETCH(QVariant, expected);

        CFileItem* item = ModelFixture::addSource(*m_model, m_dir.filePath(QStringLiteral("IMG_1.dng")));
        QVERIFY(item);
        ModelFixture::merge(*m_model);
        QCOMPARE(m_model->rowCount(), 1);
        // The attribute is set after the merge and without a notice, so the role has to read the
        // item's current value.
        if (attribute >= 0)
            item->setAttribute(attribute, value, false);
        const QVariant actual = m_model->index(0, 0).data(role);
        // Validity is compared first because an invalid variant and an empty string have the same
        // text. Comparing text afterwards lets values of different number types match, such as an
        // int and an enum's value.
        QCOMPARE(actual.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(actual.toString(), expected.toString());
    }

    // With a single item, row 1 is just past the end and row -1 just before the start. The second
    // half checks that the row, the shared item and the file lead to one another.
    void rowsWithoutItemAnswerNothing()
    {
        QVERIFY(ModelFixture::addSource(*m_model, m_dir.filePath(QStringLiteral("IMG_1.dng"))));
        ModelFixture::merge(*m_model);
        for (int role : {int(Qt::DisplayRole), int(FileItemRole), int(ItemKeyRole), int(ErrorCodeRole)}) {
            QVERIFY(!m_model->data(m_model->index(1, 0), role).isValid());
            QVERIFY(!m_model->data(m_model->index(-1, 0), role).isValid());
        }
        QVERIFY(!(m_model->flags(m_model->index(1, 0)) & Qt::ItemIsSelectable));
        const QModelIndex row = m_model->index(0, 0);
        const CAbstractFileItemPtr item = row.data(FileItemRole).value<CAbstractFileItemPtr>();
        QCOMPARE(item.data(), ModelFixture::itemAt(*m_model, 0));
        QCOMPARE(row.data(ItemKeyRole).toString(), item->itemKey());
        QCOMPARE(m_model->indexForItem(item), row);
        QCOMPARE(m_model->indexForFile(QFileInfo(m_dir.filePath(QStringLiteral("IMG_1.dng")))), row);
        QVERIFY(!m_model->indexForFile(QFileInfo(m_dir.filePath(QStringLiteral("other.dng")))).isValid());
        // A null item is a permitted question and has no row.
        QVERIFY(!m_model->indexForItem(CAbstractFileItemPtr()).isValid());
    }

    // Hands over only the raw and expects two rows after the merge, because the output beside it
    // comes in too. The two items are then buddies, and several roles of the one answer with the
    // path of the other.
    void itemWithOutput()
    {
        const QString raw = m_dir.filePath(QStringLiteral("buddy/IMG_2.dng"));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("buddy")));
        QVERIFY(LumTest::writeMosaicDng(raw, 32, 32, "Canon", "Canon EOS 6D"));
        const QString output = ModelFixture::writeOutputOf(raw);
        QVERIFY(!output.isEmpty());
        QVERIFY(ModelFixture::addSource(*m_model, raw));
        ModelFixture::merge(*m_model);
        QCOMPARE(m_model->rowCount(), 2);
        const QModelIndex source = m_model->indexForFile(QFileInfo(raw));
        const QModelIndex out = m_model->indexForFile(QFileInfo(output));
        QCOMPARE(source.data().toString(), QStringLiteral("IMG_2 - RAW JPG"));
        QCOMPARE(source.data(HasBuddyRole).toBool(), true);
        // The source answers with its output as the effective path and keeps its own under
        // OriginalPathRole. The output does the reverse and answers with the raw, as checked
        // below.
        QCOMPARE(source.data(EffectivePathRole).toString(), output);
        QCOMPARE(source.data(OriginalPathRole).toString(), raw);
        QCOMPARE(source.data(ExistingFileRole).toString(), output);
        // The tool tip keeps the photo's own name even though the effective path is now the
        // output's.
        QCOMPARE(source.data(Qt::ToolTipRole).toString(), QStringLiteral("IMG_2.dng"));
        QCOMPARE(source.data(FileSizesRole).value<QList<qlonglong>>().size(), 2);
        QCOMPARE(out.data(ItemKindRole).toInt(), int(ProcessedOutputItem));
        QCOMPARE(out.data(EffectivePathRole).toString(), raw);
        // Outputs of the maker's camera name the camera file.
        QCOMPARE(out.data(CameraOriginalPathRole).toString(), output);
        // Outputs never show progress.
        ModelFixture::itemAt(*m_model, out.row())->setAttribute(faProcessingProgress, 0.5, false);
        QCOMPARE(out.data(ProcessingProgressRole).toDouble(), 0.0);

        // A buddy change refreshes both rows, adjacent here, in one notice.
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        ModelFixture::itemAt(*m_model, source.row())->notifyAttributeChanged(faBuddyChanged);
        // Two notices, one for each row, would make a view refresh twice; the range from row 0 to
        // row 1 covers both.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        QCOMPARE(rolesOf(changed.at(0)), CFileDataModel::attributeRoles(faBuddyChanged));
    }

    void attributeChangeNotifiesItsRoles_data()
    {
        QTest::addColumn<int>("attribute");
        QTest::addColumn<QVector<int>>("roles");
        // The lists are compared as they stand, so the order of roles counts too.
        QTest::newRow("base name") << int(faBaseName) << QVector<int>{Qt::DisplayRole, Qt::ToolTipRole};
        QTest::newRow("group date") << int(faGroupDateTime) << QVector<int>{GroupDateRole, ShootDateTextRole};
        QTest::newRow("ISO") << int(faIsoLevel) << QVector<int>{IsoRole, IsoTextRole};
        QTest::newRow("status") << int(faProcessingStatus) << QVector<int>{ProcessingStatusRole};
        QTest::newRow("processed path")
            << int(faProcessedPath) << QVector<int>{ExistingFileRole, ProcessedPathRole};
        // A buddy affects the path, name, status, progress, size and picture roles of a row at
        // once, hence the long list.
        QTest::newRow("buddy") << int(faBuddyChanged)
                               << QVector<int>{
                                      ProcessingProgressRole, ProcessingStatusRole, FileSizesRole,
                                      EffectivePathRole,      OriginalPathRole,     ExistingFileRole,
                                      ProcessedPathRole,      HasBuddyRole,         Qt::DecorationRole,
                                      Qt::DisplayRole,        Qt::ToolTipRole};
        // An attribute without an entry of its own yields an empty list, which tells views to read
        // the whole row again.
        QTest::newRow("unmapped: all roles") << int(faExposureBias) << QVector<int>();
    }
    void attributeChangeNotifiesItsRoles()
    {
        QFETCH(int, attribute);
        QFETCH(QVector<int>, roles);
        QVERIFY(ModelFixture::addSource(*m_model, m_dir.filePath(QStringLiteral("IMG_1.dng"))));
        // A second item is needed so that the notice can be seen to name row 1 and not simply the
        // first row.
        QVERIFY(ModelFixture::addSource(*m_model, m_dir.filePath(QStringLiteral("IMG_3.dng"))));
        ModelFixture::merge(*m_model);
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        ModelFixture::itemAt(*m_model, 1)->notifyAttributeChanged(attribute);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(1, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(1, 0));
        QCOMPARE(rolesOf(changed.at(0)), roles);
    }

    // A photo being processed is disabled but stays selectable, and becomes enabled again once it
    // is processed.
    void processingItemIsDisabled()
    {
        CFileItem* item = ModelFixture::addSource(*m_model, m_dir.filePath(QStringLiteral("IMG_1.dng")));
        ModelFixture::merge(*m_model);
        const QModelIndex row = m_model->index(0, 0);
        QVERIFY(row.flags() & Qt::ItemIsEnabled);
        item->setProcessingStatus(ItemProcessing);
        QVERIFY(!(row.flags() & Qt::ItemIsEnabled));
        QVERIFY(row.flags() & Qt::ItemIsSelectable);
        item->setAttribute(faProcessedPath, m_dir.filePath(QStringLiteral("IMG_1.dng")), false);
        // Both attributes are set without a notice, yet the flags change, so they are worked out
        // at the time of each call.
        item->setAttribute(faProcessingStatus, int(ItemProcessed), false);
        QVERIFY(row.flags() & Qt::ItemIsEnabled);
    }

    void thumbnails()
    {
        LUM_REQUIRE_TESTDATA();
        // Rows ask for their pictures themselves; this test asks by hand.
        m_tester.reset();
        const QString path = m_dir.filePath(QStringLiteral("DSC_0001.NEF"));
        // A real camera file is copied because the test waits for an embedded preview to arrive.
        QVERIFY(QFile::copy(LumTest::testDataFile(QStringLiteral("raw/RAW_NIKON_D1.NEF")), path));
        CFileItem* item = ModelFixture::addSource(*m_model, path);
        QVERIFY(item);
        ModelFixture::merge(*m_model);
        const QModelIndex row = m_model->indexForFile(QFileInfo(path));
        QCOMPARE(row.data(ThumbnailStateRole).toInt(), 1);

        // A row shown asks for its picture: the embedded preview is queued
        // and the row is told when it arrives.
        QVERIFY(!m_model->setData(row, true, VisibleRole));
        QCOMPARE(item->attribute(faAnimationState).value<AnimationState>(), asRowShown);
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // Reading Qt::DecorationRole is what sends the request. The first answer is a null pixmap,
        // the state moves from 1 to 2, and the picture follows later, so the spy has to be in
        // place before this read.
        QVERIFY(row.data(Qt::DecorationRole).value<QPixmap>().isNull());
        QCOMPARE(row.data(ThumbnailStateRole).toInt(), 2);
        // The macro keeps the event loop running between its attempts, without which the finished
        // thumbnail could not be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!row.data(Qt::DecorationRole).value<QPixmap>().isNull(), LumTest::kWaitMs);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(rolesOf(changed.first()), QVector<int>{Qt::DecorationRole});

        // A hidden row stops asking.
        QVERIFY(!m_model->setData(row, false, VisibleRole));
        QVERIFY(!m_model->setData(row, true, Qt::EditRole));
        const AnimationState state = item->attribute(faAnimationState).value<AnimationState>();
        // Either state will do, as the picture may already have faded in before the row was
        // hidden; a row still marked as shown or in mid-fade will not.
        QVERIFY(state == asRowHidden || state == asFadeInOver);
        // Outstanding requests are stopped before cleanup() deletes the model.
        m_model->clearAndStopAllThumbnailRequests(true);
    }

    // Rows scrolled out of view stop waiting for their pictures, so that after
    // fast scrolling the rows on screen are served first.
    void rowLeavingViewStopsWaiting()
    {
        LUM_REQUIRE_TESTDATA();
        m_tester.reset();
        QStringList paths;
        for (const char* name : {"DSC_0002.NEF", "DSC_0003.NEF"}) {
            paths << m_dir.filePath(QLatin1String(name));
            QVERIFY(QFile::copy(LumTest::testDataFile(QStringLiteral("raw/RAW_NIKON_D1.NEF")), paths.last()));
            QVERIFY(ModelFixture::addSource(*m_model, paths.last()));
        }
        ModelFixture::merge(*m_model);
        const QModelIndex left = m_model->indexForFile(QFileInfo(paths.at(0)));
        const QModelIndex stays = m_model->indexForFile(QFileInfo(paths.at(1)));

        // A task of another job holds the one worker, so both requests wait.
        CProcessEngineJob blockerJob(nullptr);
        Probe blocker;
        CGlobalTasksPool* pool = Singleton<CGlobalTasksPool>::instance();
        pool->addTask(new FakeTask(&blocker, "block", 0, FakeTask::Gated), &blockerJob, 0, QVariant());
        // Waiting until the task has reached its gate makes sure that the worker is taken. Without
        // it a thumbnail request could start first and leave the requested state before it is
        // checked.
        QVERIFY(blocker.gateReached.tryAcquire(LumTest::kWaitMs));
        for (const QModelIndex& row : {left, stays}) {
            QVERIFY(!m_model->setData(row, true, VisibleRole));
            // The read queues the request; with the worker blocked, the state must stay at
            // tlsExifRequested for both rows.
            QVERIFY(row.data(Qt::DecorationRole).value<QPixmap>().isNull());
            QCOMPARE(row.data(ThumbnailStateRole).toInt(), int(tlsExifRequested));
        }

        QVERIFY(!m_model->setData(left, false, VisibleRole));
        // Hiding the row takes its request back at once, although nothing has been loaded. The
        // other row's request is untouched, which shows that the withdrawal concerns one item and
        // not the queue.
        QCOMPARE(left.data(ThumbnailStateRole).toInt(), int(tlsExifSettled));
        QCOMPARE(stays.data(ThumbnailStateRole).toInt(), int(tlsExifRequested));

        blocker.gate.release();
        // The task holds a pointer to the local blocker, so the job must end before that goes out
        // of scope. The freed worker can then serve the row that kept waiting.
        blockerJob.wait(false);
        QTRY_VERIFY_WITH_TIMEOUT(!stays.data(Qt::DecorationRole).value<QPixmap>().isNull(), LumTest::kWaitMs);
        m_model->clearAndStopAllThumbnailRequests(true);
    }

    // A photo away while its thumbnail was asked for (a card reader
    // reconnecting, a folder renamed and back) settles as failed, and a
    // repaint or a hand-over of another photo does not ask again; handed
    // over again once it is back, its row is told and its picture loads.
    void failedThumbnailLoadsWhenHandedOverAgain_data()
    {
        // The two rows take the two ways by which a file can be handed over again: straight to the
        // collection, or through a scan.
        QTest::addColumn<bool>("scanned");
        QTest::newRow("received again") << false;
        QTest::newRow("scanned again") << true;
    }
    void failedThumbnailLoadsWhenHandedOverAgain()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(bool, scanned);
        m_tester.reset();
        // A folder of its own, because the test renames files in it.
        QTemporaryDir dir;
        const QString sample = LumTest::testDataFile(QStringLiteral("raw/RAW_NIKON_D1.NEF"));
        const QString path = dir.filePath(QStringLiteral("DSC_0010.NEF"));
        const QString away = dir.filePath(QStringLiteral("away.NEF"));
        const QString other = dir.filePath(QStringLiteral("DSC_0011.NEF"));
        QVERIFY(QFile::copy(sample, path));
        QVERIFY(QFile::copy(sample, other));
        QVERIFY(ModelFixture::addSource(*m_model, path));
        QVERIFY(ModelFixture::addSource(*m_model, other));
        ModelFixture::merge(*m_model);
        const QModelIndex row = m_model->indexForFile(QFileInfo(path));
        const QModelIndex reference = m_model->indexForFile(QFileInfo(other));
        // Embedded previews only, so that each picture stays the one compared.
        m_model->setThumbnailPermissions(tqfExifThumbnails, CThumbnailsManager::StopCancel);
        // The second copy of the same sample supplies the picture that the first must show in the
        // end, and proves that loading works before the file is taken away.
        QTRY_VERIFY_WITH_TIMEOUT(!reference.data(Qt::DecorationRole).value<QPixmap>().isNull(),
                                 LumTest::kWaitMs);
        const QImage expected = reference.data(Qt::DecorationRole).value<QPixmap>().toImage();

        QVERIFY(QFile::rename(path, away));
        // The read comes while the file is away, so the request it queues has to fail.
        QVERIFY(row.data(Qt::DecorationRole).value<QPixmap>().isNull());
        QTRY_COMPARE_WITH_TIMEOUT(row.data(ThumbnailStateRole).toInt(), int(tlsFailed), LumTest::kWaitMs);
        QVERIFY(QFile::rename(away, path));
        QVERIFY(ModelFixture::addSource(*m_model, other));
        QCoreApplication::processEvents();
        // This read stands for a repaint. Had it sent a new request, the state would no longer be
        // tlsFailed, and with the file back in place the picture could load by itself.
        QVERIFY(row.data(Qt::DecorationRole).value<QPixmap>().isNull());
        QCOMPARE(row.data(ThumbnailStateRole).toInt(), int(tlsFailed));

        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        if (scanned) {
            // The spy exists before the source is added, so a scan that ends quickly is not
            // missed.
            QSignalSpy finished(m_model.get(), &CFileDataModel::scanningWasFinished);
            m_model->addFilesSource(new CFilesListSource({QFileInfo(path)}));
            QVERIFY(finished.wait(LumTest::kWaitMs));
        } else {
            QVERIFY(ModelFixture::addSource(*m_model, path));
        }
        // The scan's notice is queued before its end; nothing slow is awaited.
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 5000);
        QCOMPARE(changed.first().at(0).toModelIndex(), row);
        QCOMPARE(rolesOf(changed.first()), QVector<int>{Qt::DecorationRole});
        // Handing a listed file over again must revive its row, not add a second one.
        QCOMPARE(m_model->rowCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!row.data(Qt::DecorationRole).value<QPixmap>().isNull(), LumTest::kWaitMs);
        QCOMPARE(row.data(ThumbnailStateRole).toInt(), int(tlsExifSettled));
        QCOMPARE(row.data(Qt::DecorationRole).value<QPixmap>().toImage(), expected);
        m_model->clearAndStopAllThumbnailRequests(true);
    }

    void thumbnailPermissions()
    {
        QSignalSpy changed(m_model.get(), &CFileDataModel::thumbnailProcessingPermissionsHasChanged);
        QCOMPARE(m_model->thumbnailPermissions(), tqfExifThumbnails | tqfHiResThumbnails | tqfAnimations);
        m_model->setThumbnailPermissions(tqfAnimations, CThumbnailsManager::StopCancel);
        // The flags replace the former set instead of being added to it, and the change is
        // announced once.
        QCOMPARE(m_model->thumbnailPermissions(), int(tqfAnimations));
        QCOMPARE(changed.size(), 1);
        // Without permission nothing is requested.
        QVERIFY(ModelFixture::addSource(*m_model, m_dir.filePath(QStringLiteral("IMG_1.dng"))));
        ModelFixture::merge(*m_model);
        // The value is thrown away; the read would queue a request if one were allowed, and the
        // state staying at 1 shows that none was made.
        m_model->index(0, 0).data(Qt::DecorationRole);
        QCOMPARE(m_model->index(0, 0).data(ThumbnailStateRole).toInt(), 1);
    }

    void removal()
    {
        for (const char* name : {"A.dng", "B.dng", "C.dng"})
            QVERIFY(ModelFixture::addSource(*m_model, m_dir.filePath(QLatin1String(name))));
        ModelFixture::merge(*m_model);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);

        // Removing no rows succeeds and announces nothing.
        QVERIFY(m_model->removeRows(1, 0));
        // Rows 2 and 3 are asked for, but three items end at row 2. The call is refused as a
        // whole, not cut down to the row that exists.
        QVERIFY(!m_model->removeRows(2, 2));
        QVERIFY(!m_model->removeRows(3, 1));
        QCOMPARE(removed.size(), 0);

        QVERIFY(m_model->removeRows(1, 1));
        QVERIFY(m_model->removeEntryBySourcePath(QFileInfo(m_dir.filePath(QStringLiteral("A.dng"))), true));
        // The second removal of the same path finds no entry and reports false, and the count of
        // two signals confirms that nothing more was announced.
        QVERIFY(!m_model->removeEntryBySourcePath(QFileInfo(m_dir.filePath(QStringLiteral("A.dng"))), true));
        QCOMPARE(removed.size(), 2);
        QCOMPARE(m_model->rowCount(), 1);
        QCOMPARE(m_model->index(0, 0).data().toString(), QStringLiteral("C - RAW"));
    }

    void removingItemWithOutput()
    {
        // The removal unlinks the output while the row is still listed; the
        // model checker would take that for a silent change of a neighbour.
        m_tester.reset();
        const QString raw = m_dir.filePath(QStringLiteral("pair/IMG_4.dng"));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("pair")));
        QVERIFY(LumTest::writeMosaicDng(raw, 32, 32, "Canon", "Canon EOS 6D"));
        const QString output = ModelFixture::writeOutputOf(raw);
        QVERIFY(ModelFixture::addSource(*m_model, raw));
        ModelFixture::merge(*m_model);
        QCOMPARE(m_model->rowCount(), 2);

        QStringList events;
        connect(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [&](const QModelIndex&, int first, int last) {
                    events << QStringLiteral("remove %1-%2").arg(first).arg(last);
                });
        connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this,
                [&] { events << QStringLiteral("removed"); });
        connect(m_model.get(), &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& first, const QModelIndex& last) {
                    // The label is read while the signal is being handled, so the list records
                    // what a view would see at that moment.
                    events << QStringLiteral("changed %1-%2 %3")
                                  .arg(first.row())
                                  .arg(last.row())
                                  .arg(first.data().toString());
                });
        // The raw is row 0 and its output row 1. Once the raw is gone the output is row 0, so a
        // notice sent before the removal, or under the old number, would appear differently in the
        // list.
        QVERIFY(m_model->removeEntryBySourcePath(QFileInfo(raw), false));
        // The output's row is told after the removal, under its new number.
        QCOMPARE(events, QStringList({QStringLiteral("remove 0-0"), QStringLiteral("removed"),
                                      QStringLiteral("changed 0-0 IMG_4 - RAW")}));
        // With its photo gone, the output answers with its own path instead of the raw's.
        QCOMPARE(m_model->index(0, 0).data(EffectivePathRole).toString(), output);
    }

    // The photo is processed again, to a JPEG or to a DNG under another
    // name; the output it shows may be removed before it, and its item may
    // still be held elsewhere (a preview, a batch) when it is removed.
    void removingItemWithTwoOutputs_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("secondRemovedFirst");
        QTest::addColumn<bool>("held");
        // Each row's name also serves as its folder's name, so the names must differ and be valid
        // in a path.
        QTest::newRow("jpeg") << QStringLiteral("IMG_5.jpg") << false << false;
        QTest::newRow("jpeg, photo held") << QStringLiteral("IMG_5.jpg") << false << true;
        QTest::newRow("dng again") << QStringLiteral("IMG_5_1.dng") << false << false;
        QTest::newRow("dng again, photo held") << QStringLiteral("IMG_5_1.dng") << false << true;
        QTest::newRow("dng again removed, photo held") << QStringLiteral("IMG_5_1.dng") << true << true;
    }

    void removingItemWithTwoOutputs()
    {
        QFETCH(QString, second);
        QFETCH(bool, secondRemovedFirst);
        QFETCH(bool, held);
        m_tester.reset();
        // The temporary folder is shared by the runs, and outputs left by an earlier one would be
        // picked up beside the same raw.
        const QString folder = QString::fromLatin1(QTest::currentDataTag());
        const QString raw = m_dir.filePath(folder + QStringLiteral("/IMG_5.dng"));
        QVERIFY(QDir(m_dir.path()).mkpath(folder));
        QVERIFY(LumTest::writeMosaicDng(raw, 32, 32, "Canon", "Canon EOS 6D"));
        const QString older = ModelFixture::writeOutputOf(raw);
        QVERIFY(ModelFixture::addSource(*m_model, raw));
        ModelFixture::merge(*m_model);
        // Processed again: the photo now shows the second output.
        const QString output = m_dir.filePath(folder + QStringLiteral("/Orvo/") + second);
        // The output carries the program's name as its maker and the photo's camera as its model
        // in either format, which lets it be matched to the photo.
        if (second.endsWith(QLatin1String(".jpg")))
            QVERIFY(writeJpegWithExif(output, {{"Exif.Image.Make", "Orvo"},
                                               {"Exif.Image.Model", "Canon EOS 6D"},
                                               {"Exif.Image.Software", "Orvo Lumetra 1.0"}}));
        else
            QVERIFY(LumTest::writeLinearDng(output, 32, 32, "Orvo", ModelFixture::kCameraModel));
        CFileItem* source = m_model->filesCollection()->itemForFile(QFileInfo(raw));
        // Plays through a processing run: status first, then the output's path without a notice,
        // then the finished status. The path has to be in place by then, since the change to
        // processed is where the new output becomes known.
        source->setAttribute(faProcessingStatus, ItemProcessing, true);
        source->setAttribute(faProcessedPath, output, false);
        source->setProcessingStatus(ItemProcessed);
        ModelFixture::merge(*m_model);
        // The rows are the photo and both outputs. The photo can show just one of them, the newer,
        // but the older keeps its link to the photo, and it is this second link that the removal
        // must undo as well.
        QCOMPARE(m_model->rowCount(), 3);
        QCOMPARE(m_model->indexForFile(QFileInfo(raw)).data(EffectivePathRole).toString(), output);
        QVERIFY(m_model->indexForFile(QFileInfo(older)).data(HasBuddyRole).toBool());
        QStringList outputs{older, output};
        if (secondRemovedFirst) {
            // After this the photo is left with the older output alone, so one row is expected at
            // the end instead of two.
            QVERIFY(m_model->removeEntryBySourcePath(QFileInfo(output), false));
            outputs.removeLast();
        }
        // The extra reference keeps the item alive after its row is gone. The outputs must then be
        // released by the removal itself and cannot depend on the item being destroyed.
        const CAbstractFileItemPtr holder =
            held ? m_model->filesCollection()->itemPtrAt(m_model->indexForFile(QFileInfo(raw)).row())
                 : CAbstractFileItemPtr();

        // Both outputs are told they stand alone now, the older one too:
        // the views show an output with a photo only through the photo.
        QSet<int> told;
        connect(m_model.get(), &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& first, const QModelIndex& last, const QVector<int>& roles) {
                    // Only notices that name HasBuddyRole count. Ranges are opened up into single
                    // rows, and the set absorbs a row that is told twice.
                    if (roles.contains(HasBuddyRole))
                        for (int row = first.row(); row <= last.row(); ++row)
                            told << row;
                });
        QVERIFY(m_model->removeEntryBySourcePath(QFileInfo(raw), false));
        QCOMPARE(m_model->rowCount(), outputs.size());
        // The photo's row is gone, so the outputs hold the rows from 0 on: {0, 1} for two of them.
        // Notices sent under the old numbers would not match this set.
        QSet<int> rows;
        for (int row = 0; row < outputs.size(); ++row)
            rows << row;
        QCOMPARE(told, rows);
        for (const QString& path : qAsConst(outputs)) {
            const QModelIndex row = m_model->indexForFile(QFileInfo(path));
            // A lone output has no buddy and answers with its own path, so it can be shown as an
            // item in its own right.
            QVERIFY(!row.data(HasBuddyRole).toBool());
            QCOMPARE(row.data(EffectivePathRole).toString(), path);
        }
    }

    void clear()
    {
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        // Clearing an empty model returns false and sends no reset, which spares the views a
        // needless rebuild.
        QVERIFY(!m_model->clear(false));
        QCOMPARE(reset.size(), 0);
        QVERIFY(ModelFixture::addSource(*m_model, m_dir.filePath(QStringLiteral("IMG_1.dng"))));
        ModelFixture::merge(*m_model);
        QVERIFY(m_model->clear(true));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(m_model->rowCount(), 0);
        // The file may come back.
        QVERIFY(ModelFixture::addSource(*m_model, m_dir.filePath(QStringLiteral("IMG_1.dng"))));
        ModelFixture::merge(*m_model);
        QCOMPARE(m_model->rowCount(), 1);
    }

    void scanMergesInBatches()
    {
        QTemporaryDir dir;
        const QFileInfoList files = writeDngs(dir, 12);
        QCOMPARE(files.size(), 12);
        QSignalSpy started(m_model.get(), &CFileDataModel::scanningWasStarted);
        QSignalSpy finished(m_model.get(), &CFileDataModel::scanningWasFinished);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        // A null source is ignored: the single start counted below belongs to the real one.
        m_model->addFilesSource(nullptr);
        m_model->addFilesSource(new CFilesListSource(files));
        QCOMPARE(started.size(), 1);
        // The scan counts as running as soon as the source is added, before the event loop has
        // turned.
        QVERIFY(m_model->isScanning());
        QVERIFY(finished.wait(LumTest::kWaitMs));
        QVERIFY(!m_model->isScanning());
        QCOMPARE(m_model->rowCount(), 12);
        // One insertion per batch, each at the end.
        int rows = 0;
        for (const QList<QVariant>& batch : qAsConst(inserted)) {
            // Arguments 1 and 2 are the first and last row inserted. Batches of 5 and 7 would give
            // 0-4 and 5-11, so rows goes 0, 5, 12, and each batch must begin where the one before
            // it ended.
            QCOMPARE(batch.at(1).toInt(), rows);
            rows = batch.at(2).toInt() + 1;
        }
        QCOMPARE(rows, 12);
        // The number of batches depends on timing, so only its upper limit of one row per batch is
        // checked.
        QVERIFY(inserted.size() <= 12);
    }

    // Closing the window during a scan: the scanner, stopped as the model's
    // members go, ends its scan without reaching the model.
    void destroyedDuringAScan()
    {
        QTemporaryDir dir;
        const QFileInfoList files = writeDngs(dir, 12);
        QCOMPARE(files.size(), 12);
        // A first merge leaves buffers that a late merge would reuse.
        QVERIFY(ModelFixture::addSource(*m_model, m_dir.filePath(QStringLiteral("IMG_1.dng"))));
        ModelFixture::merge(*m_model);
        m_model->addFilesSource(new CFilesListSource(files));
        // Confirms that the model really goes away in mid-scan; the event loop is not run between
        // the start and the deletion.
        QVERIFY(m_model->isScanning());
        QSignalSpy finished(m_model.get(), &CFileDataModel::scanningWasFinished);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
        m_tester.reset();
        // The spies keep their records after the model is gone, so they can still be read below.
        // cleanup() then finds both pointers empty, which reset() accepts.
        m_model.reset();
        QCOMPARE(finished.size(), 0);
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(removed.size(), 0);
    }

private:
    // Lives as long as the test object, so a file such as IMG_1.dng is written once and found
    // again by later tests, each of which has a new model.
    QTemporaryDir m_dir;
    std::unique_ptr<CFileDataModel> m_model;
    // Declared after the model so that it is also destroyed before it.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

LUM_TEST_MAIN(tst_FileDataModel)
#include "tst_FileDataModel.moc"
