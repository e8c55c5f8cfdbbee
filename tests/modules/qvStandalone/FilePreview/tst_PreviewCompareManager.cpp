// The compare manager's before-image life cycle over real files: which rows
// compare, one render per item, results kept only for their own item, and a
// failed render that ends instead of loading forever.
#include "support/TestData.h"
#include "support/TestMain.h"

#include "modules/qvStandalone/FilePreview/ImagePreviewLoader.h"
#include "modules/qvStandalone/FilePreview/PreviewCompareManager.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {

/// An item with nothing but its kind and attributes.
class PlainItem : public CAbstractFileItem
{
public:
    PlainItem(int kind, const QString& path) : CAbstractFileItem(kind) { m_attributes[faSourcePath] = path; }
    QVariant attribute(int id) const override { return m_attributes.value(id); }
    void setAttribute(int id, const QVariant& value, bool) override { m_attributes[id] = value; }
    QSharedPointer<CFileItem> currentBuddy() const override { return {}; }
    int currentBuddyType() const override { return 0; }

private:
    QHash<int, QVariant> m_attributes;
};

} // namespace

class tst_PreviewCompareManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration()));
        QVERIFY(m_dir.isValid());
        if (LumTest::testDataDir().isEmpty())
            return;
        m_raw = m_dir.filePath(QStringLiteral("IMG_1.CRW"));
        m_processed = m_dir.filePath(QStringLiteral("IMG_1.jpg"));
        m_broken = m_dir.filePath(QStringLiteral("IMG_2.NEF"));
        QVERIFY(
            QFile::copy(LumTest::testDataFile(QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW")), m_raw));
        QVERIFY(QFile::copy(LumTest::testDataFile(QStringLiteral("jpeg/Canon_PowerShot_G2_IMG_0308.JPG")),
                            m_processed));
        QVERIFY(QFile::copy(LumTest::testDataFile(QStringLiteral("raw/metadata-only/Nikon.nef")), m_broken));
    }

    void init() { m_model.clear(); }

    void canCompare_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("processed");
        QTest::addColumn<bool>("expected");
        QTest::newRow("processed source") << 1 << 2 << "raw"
                                          << "out" << true;
        QTest::newRow("not processed") << 1 << 0 << "raw"
                                       << "out" << false;
        QTest::newRow("being processed") << 1 << 1 << "raw"
                                         << "out" << false;
        QTest::newRow("original deleted") << 1 << 2 << "gone"
                                          << "out" << false;
        QTest::newRow("output item") << 0 << 2 << "raw"
                                     << "out" << false;
        QTest::newRow("no processed path") << 1 << 2 << "raw"
                                           << "" << false;
        QTest::newRow("processed file missing") << 1 << 2 << "raw"
                                                << "gone" << false;
        QTest::newRow("no source path") << 1 << 2 << ""
                                        << "out" << false;
    }
    void canCompare()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, original);
        QFETCH(QString, processed);
        QFETCH(bool, expected);
        const QModelIndex index = addRow(kind, status, pathFor(original), pathFor(processed));
        PreviewCompareManager manager;
        manager.setCurrentIndex(index);
        QCOMPARE(manager.canCompare(), expected);
        if (kind == 0)
            QVERIFY(manager.currentOriginalFilePath().isEmpty());
    }

    // One render per item; the result stays until the item changes.
    void loadsOnce()
    {
        LUM_REQUIRE_TESTDATA();
        const QModelIndex index = addRow(1, 2, m_raw, m_processed);
        PreviewCompareManager manager;
        manager.setCurrentIndex(index);
        QSignalSpy loaded(&manager, &PreviewCompareManager::imageLoaded);
        QSignalSpy data(&manager, &PreviewCompareManager::currentCompareDataChanged);
        QVERIFY(manager.startLoading());
        QCOMPARE(manager.state(), int(PreviewCompareManager::Loading));
        QVERIFY(manager.startLoading()); // still loading: nothing new started
        QVERIFY(loaded.wait(60000));
        QCOMPARE(data.count(), 1);
        QCOMPARE(manager.state(), int(PreviewCompareManager::Loaded));
        QCOMPARE(manager.size(), QSize(2312, 1720));
        QCOMPARE(manager.pixmap().size(), manager.size());
        QVERIFY(!manager.startLoading());
        QTest::qWait(200);
        QCOMPARE(loaded.count(), 1);

        QSignalSpy cancel(&manager, &PreviewCompareManager::cancelLoading);
        manager.setCurrentIndex(index);
        QCOMPARE(cancel.count(), 0);
        QCOMPARE(manager.state(), int(PreviewCompareManager::Loaded));
        const QModelIndex other = addRow(1, 2, m_raw, m_processed);
        manager.setCurrentIndex(other);
        QCOMPARE(cancel.count(), 1);
        QCOMPARE(manager.state(), int(PreviewCompareManager::NotLoaded));
        QVERIFY(manager.pixmap().isNull());
        QCOMPARE(manager.size(), QSize(-1, -1));
    }

    // The pane stops the render (the window minimised) and asks for it
    // again before the stopped one has ended: a new render takes its place,
    // and the stopped one's end leaves it running.
    void renderAskedAgainWhileStopping()
    {
        LUM_REQUIRE_TESTDATA();
        PreviewCompareManager manager;
        manager.setCurrentIndex(addRow(1, 2, m_raw, m_processed));
        QSignalSpy data(&manager, &PreviewCompareManager::currentCompareDataChanged);
        QVERIFY(manager.startLoading());
        emit manager.cancelLoading();
        QVERIFY(manager.startLoading());
        QCOMPARE(manager.state(), int(PreviewCompareManager::Loading));
        QTRY_COMPARE_WITH_TIMEOUT(manager.state(), int(PreviewCompareManager::Loaded), 60000);
        QCOMPARE(data.count(), 1);
    }

    // A result that arrives after the item changed would show another
    // photo's original: it is dropped.
    void lateResultDropped()
    {
        LUM_REQUIRE_TESTDATA();
        const QModelIndex first = addRow(1, 2, m_raw, m_processed);
        const QModelIndex second = addRow(1, 2, m_raw, m_processed);
        PreviewCompareManager manager;
        manager.setCurrentIndex(first);
        QVERIFY(manager.startLoading());

        // A loader of the first item that queued its picture before its stop.
        ImagePreviewLoader stale(m_raw, m_processed);
        connect(&stale, &BasePreviewLoader::loadedOriginal, &manager, &PreviewCompareManager::onImageLoaded,
                Qt::QueuedConnection);
        emit stale.loadedOriginal(QPixmap(10, 10), QSize(10, 10));
        manager.setCurrentIndex(second);
        QSignalSpy data(&manager, &PreviewCompareManager::currentCompareDataChanged);
        QTest::qWait(300);
        QCOMPARE(data.count(), 0);
        QCOMPARE(manager.state(), int(PreviewCompareManager::NotLoaded));
        QVERIFY(manager.pixmap().isNull());

        // The same stale picture while the second item loads its own.
        QSignalSpy loaded(&manager, &PreviewCompareManager::imageLoaded);
        QVERIFY(manager.startLoading());
        emit stale.loadedOriginal(QPixmap(10, 10), QSize(10, 10));
        QVERIFY(loaded.wait(60000));
        QCOMPARE(manager.size(), QSize(2312, 1720));
    }

    // The manager's own render of the first item ended just before the item
    // changed, its picture still queued: it is not shown as the original of
    // the second item.
    void ownLateResultDropped()
    {
        LUM_REQUIRE_TESTDATA();
        const QModelIndex first = addRow(1, 2, m_raw, m_processed);
        const QModelIndex second = addRow(1, 2, m_raw, m_processed);
        PreviewCompareManager manager;
        manager.setCurrentIndex(first);
        QSignalSpy data(&manager, &PreviewCompareManager::currentCompareDataChanged);
        QVERIFY(manager.startLoading());
        // This thread handles no events meanwhile: the results wait in its queue.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        manager.setCurrentIndex(second);
        QTest::qWait(300);
        QCOMPARE(data.count(), 0);
        QCOMPARE(manager.state(), int(PreviewCompareManager::NotLoaded));
        QVERIFY(manager.pixmap().isNull());
    }

    // A failed render ends: the indicator stops, it is not tried again, and
    // no picture is offered as the original.
    void failedRenderEnds()
    {
        LUM_REQUIRE_TESTDATA();
        const QModelIndex index = addRow(1, 2, m_broken, m_processed);
        PreviewCompareManager manager;
        manager.setCurrentIndex(index);
        QSignalSpy loaded(&manager, &PreviewCompareManager::imageLoaded);
        QSignalSpy data(&manager, &PreviewCompareManager::currentCompareDataChanged);
        QVERIFY(manager.startLoading());
        QVERIFY(loaded.wait(60000));
        QCOMPARE(manager.state(), int(PreviewCompareManager::LoadFailed));
        QVERIFY(!manager.startLoading());
        QTest::qWait(200);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(data.count(), 0);
        QVERIFY(manager.pixmap().isNull());
    }

    void missingOriginalStartsNothing()
    {
        const QModelIndex index = addRow(1, 2, QStringLiteral("/nonexistent/IMG_9.CR2"), QString());
        PreviewCompareManager manager;
        manager.setCurrentIndex(index);
        QVERIFY(!manager.startLoading());
        QCOMPARE(manager.state(), int(PreviewCompareManager::NotLoaded));
    }

    void description()
    {
        QCOMPARE(PreviewCompareManager::beforeDescription(), QStringLiteral("Original RAW"));
    }

private:
    QString pathFor(const QString& key) const
    {
        if (key == QLatin1String("raw"))
            return m_raw;
        if (key == QLatin1String("out"))
            return m_processed;
        if (key == QLatin1String("gone"))
            return m_dir.filePath(QStringLiteral("deleted.CRW"));
        return QString();
    }

    QModelIndex addRow(int kind, int status, const QString& original, const QString& processed)
    {
        auto* row = new QStandardItem;
        const CAbstractFileItemPtr item(new PlainItem(kind, original));
        row->setData(QVariant::fromValue(item), FileItemRole);
        row->setData(status, ProcessingStatusRole);
        row->setData(processed, ProcessedPathRole);
        m_model.appendRow(row);
        return row->index();
    }

    QTemporaryDir m_dir;
    QString m_raw, m_processed, m_broken;
    QStandardItemModel m_model;
};

LUM_TEST_MAIN(tst_PreviewCompareManager)
#include "tst_PreviewCompareManager.moc"
