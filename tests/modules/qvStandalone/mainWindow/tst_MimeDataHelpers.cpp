/*
 * Checks which dropped files and folders are accepted, how files become URLs and clipboard data,
 * and how the picture under a drag is composed. initTestCase fills one temporary folder with raws,
 * a text file, FIFOs, links and sub-folders, and the later cases refer to these by name without
 * changing them. folderContents compares the complete list of supported files at the top level, so
 * a raw added there must be added to its expectation too. The permission case works in a folder of
 * its own, and the drag case replaces the browser's selection through a subclass.
 */
#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/mainWindow/MimeDataHelpers.h"
#include "modules/qvStandalone/processManager/IProcessManager.h"

#include "support/LogSearch.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kRaw = QStringLiteral("raw/Canon_EOS_D30.CRW");

// Answers no to both queries, which gives the controller in dragOfVanishedFilesLeaves a constant
// idle state.
class FakeProcessManager : public IProcessManager
{
public:
    bool isProcessingInprogress() override { return false; }
    bool isOptimizingInProgress() override { return false; }
};

/// A browser whose selection names one file that is gone by the time it is dragged.
class VanishedFileController : public CLocalDriveController
{
public:
    VanishedFileController(IProcessManager* manager, const QString& path)
        : CLocalDriveController(manager, nullptr), m_path(path)
    {
    }
    // Ignores the selection and leaves the pixmap and the counts untouched. The result is one
    // group holding one file; the path is not checked here, so a file that does not exist is
    // passed on to the sender.
    QList<QList<QFileInfo>> filesForTransfer(QPixmap*, SelectionTransferCounts*,
                                             const QModelIndexList&) const override
    {
        return {{QFileInfo(m_path)}};
    }

private:
    QString m_path;
};
} // namespace

class tst_MimeDataHelpers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(m_dir.isValid());
        const QString raw = LumTest::testDataFile(kRaw);
        QDir root(m_dir.path());
        QVERIFY(QFile::copy(raw, path(QStringLiteral("photo.crw"))));
        QVERIFY(QFile::copy(raw, path(QStringLiteral("CAPITALS.CRW"))));
        // Qt reads a name starting with ':' as one of its resources.
        QVERIFY(QFile::copy(raw, m_dir.path() + QStringLiteral("/:colon.crw")));
        QFile text(path(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("text");
        // Closing writes the buffered text to disk, which must happen before the file is copied to
        // mixed/readme.txt below.
        text.close();
        // A folder with one raw among other files, one with raws only below
        // its first level, and one whose only "raw" is a FIFO.
        QVERIFY(root.mkpath(QStringLiteral("mixed")));
        QVERIFY(QFile::copy(raw, path(QStringLiteral("mixed/IMG_1.CRW"))));
        QVERIFY(QFile::copy(path(QStringLiteral("notes.txt")), path(QStringLiteral("mixed/readme.txt"))));
        QVERIFY(root.mkpath(QStringLiteral("nested/inner")));
        QVERIFY(QFile::copy(raw, path(QStringLiteral("nested/inner/IMG_2.CRW"))));
        QVERIFY(root.mkpath(QStringLiteral("fifoOnly")));
        // mkfifo takes the path as encoded bytes and returns 0 on success. The pipe has a raw's
        // extension, so only a check of the file type can tell it from a photo.
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("fifoOnly/pipe.crw"))).constData(), 0600), 0);
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.crw"))).constData(), 0600), 0);
        // Links: to a raw, to a folder, dangling, and a cycle.
        QVERIFY(QFile::link(path(QStringLiteral("photo.crw")), path(QStringLiteral("link.crw"))));
        QVERIFY(QFile::link(path(QStringLiteral("mixed")), path(QStringLiteral("folderLink"))));
        // QFile::link takes the target first and the link's name second. The target need not
        // exist, which allows this dangling link and, below, a cycle whose first link is made
        // before its second.
        QVERIFY(QFile::link(path(QStringLiteral("gone.crw")), path(QStringLiteral("dangling.crw"))));
        QVERIFY(QFile::link(path(QStringLiteral("cycleB.crw")), path(QStringLiteral("cycleA.crw"))));
        QVERIFY(QFile::link(path(QStringLiteral("cycleA.crw")), path(QStringLiteral("cycleB.crw"))));
        QVERIFY(root.mkpath(QStringLiteral("linkedRaw")));
        QVERIFY(QFile::link(path(QStringLiteral("photo.crw")), path(QStringLiteral("linkedRaw/link.crw"))));
    }

    // "kept" is what add() must return, "files" and "folders" are the sizes of the two lists
    // afterwards, and "stored" names the entry whose canonical path the kept item must have. It is
    // empty where nothing is kept.
    void classification_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("folders");
        QTest::addColumn<QString>("stored");
        QTest::newRow("raw") << "photo.crw" << true << 1 << 0 << "photo.crw";
        QTest::newRow("extension in capitals") << "CAPITALS.CRW" << true << 1 << 0 << "CAPITALS.CRW";
        QTest::newRow("unsupported") << "notes.txt" << false << 0 << 0 << "";
        QTest::newRow("missing") << "absent.crw" << false << 0 << 0 << "";
        QTest::newRow("FIFO with a raw name") << "pipe.crw" << false << 0 << 0 << "";
        QTest::newRow("link to a raw, resolved") << "link.crw" << true << 1 << 0 << "photo.crw";
        QTest::newRow("dangling link") << "dangling.crw" << false << 0 << 0 << "";
        QTest::newRow("link cycle") << "cycleA.crw" << false << 0 << 0 << "";
        QTest::newRow("folder with one raw") << "mixed" << true << 0 << 1 << "mixed";
        // The raw lies in nested/inner, so this row fixes that the search for raws does not go
        // below the folder's first level.
        QTest::newRow("folder with raws one level down") << "nested" << false << 0 << 0 << "";
        QTest::newRow("folder with a FIFO only") << "fifoOnly" << false << 0 << 0 << "";
        QTest::newRow("folder holding a link to a raw") << "linkedRaw" << true << 0 << 1 << "linkedRaw";
        QTest::newRow("link to a folder, resolved") << "folderLink" << true << 0 << 1 << "mixed";
    }

    void classification()
    {
        QFETCH(QString, name);
        QFETCH(bool, kept);
        QFETCH(int, files);
        QFETCH(int, folders);
        QFETCH(QString, stored);
        DroppedFiles dropped;
        QCOMPARE(dropped.add(QFileInfo(path(name))), kept);
        QCOMPARE(dropped.files.size(), files);
        QCOMPARE(dropped.folders.size(), folders);
        // The expected path is made canonical because the temporary folder may itself be reached
        // through a link.
        const QString canonical = QFileInfo(path(stored)).canonicalFilePath();
        // The guards keep first() from being called on an empty list, which is the case in each
        // refused row.
        if (files)
            QCOMPARE(dropped.files.first().canonicalFilePath(), canonical);
        // A folder's stored path is compared as it stands, without resolving it first, so
        // folderLink must already have been turned into the path of mixed.
        if (folders)
            QCOMPARE(QDir::fromNativeSeparators(dropped.folders.first().path()), canonical);
    }

    // A folder that can be listed but not entered holds no file that can be
    // read: its drop is refused, as an unreadable folder's is, rather than
    // taken and then showing nothing.
    void folderListedButNotEntered()
    {
        QTemporaryDir dir;
        // The four hex digits are owner, current user, group and others. A temporary folder is
        // private to its owner, so others get read and enter rights here; otherwise the substitute
        // user could not even reach listOnly.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
        const QString folder = dir.filePath(QStringLiteral("listOnly"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(!LumTest::writeFile(folder + QStringLiteral("/IMG_1.CR2"), QByteArray(64, 'x')).isEmpty());
        // Readable, not enterable, by its owner and by everybody else.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x4444)));
        // Permissions bind no file call of root's: as root, the thread's file
        // calls run as another user.
        const int previousUser = ::geteuid() == 0 ? ::setfsuid(65534) : -1;
        DroppedFiles dropped;
        const bool taken = dropped.add(QFileInfo(folder));
        // setfsuid returned the former id, and -1 marks that nothing was switched. The user is
        // restored before the permissions, because the substitute user may not change a folder
        // that root owns.
        if (previousUser >= 0)
            ::setfsuid(uid_t(previousUser));
        // Entering is allowed again so that QTemporaryDir can delete the contents. This comes
        // before the checks, since a failing QVERIFY returns from the function at once.
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
        QVERIFY(!taken);
        QVERIFY(dropped.folders.isEmpty());
    }

    void urlsAndMimeData()
    {
        const QList<QUrl> urls{QUrl(QStringLiteral("https://example.invalid/a.crw")),
                               QUrl::fromLocalFile(path(QStringLiteral("notes.txt"))),
                               QUrl::fromLocalFile(path(QStringLiteral("photo.crw"))),
                               QUrl::fromLocalFile(path(QStringLiteral("mixed")))};
        // Of the four URLs the remote one and the text file are dropped, although the remote one
        // ends in .crw. The photo goes to files and the folder to folders.
        const DroppedFiles dropped = droppedFilesFromUrls(urls);
        QCOMPARE(dropped.files.size(), 1);
        QCOMPARE(dropped.folders.size(), 1);

        QMimeData data;
        QVERIFY(!mimeDataHasSupportedFiles(nullptr));
        QVERIFY(!mimeDataHasSupportedFiles(&data));
        // The first two URLs are the remote one and the text file, so having URLs at all is not
        // enough. A null pointer and data without URLs also give false.
        data.setUrls(urls.mid(0, 2));
        QVERIFY(!mimeDataHasSupportedFiles(&data));
        data.setUrls(urls);
        QVERIFY(mimeDataHasSupportedFiles(&data));
    }

    void folderContents()
    {
        // Regular files and links to them, each in its folder; no FIFO, no
        // sub-folder.
        QStringList names;
        for (const QFileInfo& file : supportedFilesInFolder(QDir(m_dir.path()))) {
            // absolutePath does not resolve links, so link.crw is listed under its own name and
            // folder. The dangling link and the two links of the cycle are left out.
            QCOMPARE(file.absolutePath(), m_dir.path());
            names << file.fileName();
        }
        // The listing order is not part of the check. The sort goes by character code: the colon
        // comes before capitals, and capitals before small letters.
        names.sort();
        QCOMPARE(names, (QStringList{":colon.crw", "CAPITALS.CRW", "link.crw", "photo.crw"}));
        // Here the name alone decides: x.CRW was never created and still counts, while the empty
        // string and the text file are dropped, leaving 1.
        QCOMPARE(
            supportedFileInfos({QString(), path(QStringLiteral("notes.txt")), path(QStringLiteral("x.CRW"))})
                .size(),
            1);
    }

    void clipboardData()
    {
        const QList<QFileInfoList> files{
            {QFileInfo(path(QStringLiteral("photo.crw"))), QFileInfo(path(QStringLiteral("CAPITALS.CRW")))},
            {QFileInfo(path(QStringLiteral("vanished.crw")))},
            {QFileInfo(path(QStringLiteral("mixed/IMG_1.CRW")))}};
        const QList<QUrl> urls = CMimeDataSender::urlsFromFiles(files);
        // The groups are flattened in order. Of the four files the vanished one gets no URL, so
        // three remain and photo.crw stays first.
        QCOMPARE(urls.size(), 3);
        QCOMPARE(urls.first(), QUrl::fromLocalFile(path(QStringLiteral("photo.crw"))));
        // The caller owns the returned object, so the unique_ptr deletes it.
        std::unique_ptr<QMimeData> data(CMimeDataSender::mimeDataForUrls(urls));
        QCOMPARE(data->urls(), urls);
        const QList<QByteArray> gnome =
            data->data(QStringLiteral("x-special/gnome-copied-files")).split('\n');
        // The payload is the word "copy" and then one encoded URL per line. With three URLs and no
        // newline at the end, the split gives 1 + 3 = 4 parts.
        QCOMPARE(gnome.size(), 4);
        QCOMPARE(gnome.first(), QByteArray("copy"));
        QCOMPARE(gnome.at(1), urls.first().toEncoded());
    }

    // Every file gone between the two steps of a drag: no drag starts, and
    // the log says the drag was left, in the returning form.
    void dragOfVanishedFilesLeaves()
    {
        LumTest::AppLogReader log;
        // The log must be captured before dragFrom runs, or its message would be missed.
        QVERIFY(log.start());
        FakeProcessManager manager;
        VanishedFileController controller(&manager, path(QStringLiteral("gone.crw")));
        CMimeDataSender sender;
        sender.dragFrom(&controller, false);
        const QStringList errors = log.take().filter(QRegularExpression(QStringLiteral("^E ")));
        // The whole list is compared, so any further error entry fails the case as well.
        QCOMPARE(errors, QStringList{"E ASSERT_X_RETURN in MimeDataHelpers.cpp 63: no URL left"});
    }

    void dragPixmap_data()
    {
        QTest::addColumn<QSize>("thumbnail");
        QTest::addColumn<int>("count");
        QTest::addColumn<QSize>("result");
        // A 17-pixel badge centred on the bottom-right pixel adds 8 pixels.
        QTest::newRow("landscape") << QSize(300, 200) << 3 << QSize(69 + 8, 46 + 8);
        // The proportions are kept: 300 x 200 becomes 69 x 46, as 69 * 200 / 300 = 46, and the
        // portrait row swaps the two sides.
        QTest::newRow("portrait") << QSize(200, 300) << 3 << QSize(46 + 8, 69 + 8);
        QTest::newRow("square") << QSize(100, 100) << 1 << QSize(47 + 8, 47 + 8);
    }

    void dragPixmap()
    {
        QFETCH(QSize, thumbnail);
        QFETCH(int, count);
        QFETCH(QSize, result);
        QPixmap pixmap(thumbnail);
        pixmap.fill(Qt::red);
        CMimeDataSender sender;
        const QImage image = sender.dragPixmap(count, pixmap).toImage();
        // At 53 % the alpha is 0.53 * 255 = 135.15, rounded to 135, so the check below accepts 133
        // to 137. Pixel (2, 2) lies in the picture's top-left corner, far from the badge.
        QCOMPARE(image.size(), result);
        // The picture is dimmed: red at 53 % opacity.
        QVERIFY(qAbs(qAlpha(image.pixel(2, 2)) - qRound(0.53 * 255)) <= 2);
        // The badge is filled with the accent colour.
        const QColor badge = image.pixelColor(image.width() - 3, image.height() - 9);
        // For the landscape row the image is 77 x 54 and the badge is centred at (68, 45),
        // covering columns 60 to 76. The sample at column 74 lies inside it, right of the count,
        // and height - 9 is its centre row. The ring is sampled at column 59, just left of the
        // badge.
        QVERIFY2(qAbs(badge.green() - 0xdd) < 30 && badge.red() < 120, qPrintable(badge.name()));
        // Around it, a transparent ring is cut out of the picture.
        QCOMPARE(qAlpha(image.pixel(image.width() - 18, image.height() - 9)), 0);
    }

    void wideBadgeGrows()
    {
        CMimeDataSender sender;
        QPixmap pixmap(300, 200);
        pixmap.fill(Qt::red);
        const QSize one = sender.dragPixmap(1, pixmap).size();
        const QSize many = sender.dragPixmap(12345, pixmap).size();
        // Five digits need a wider badge, which widens the whole picture. Its height does not
        // depend on the count.
        QVERIFY(many.width() > one.width());
        QCOMPARE(many.height(), one.height());
        // No thumbnail yet: the generic picture.
        QVERIFY(!sender.dragPixmap(1, QPixmap()).isNull());
    }
};

LUM_TEST_MAIN(tst_MimeDataHelpers)
#include "tst_MimeDataHelpers.moc"
