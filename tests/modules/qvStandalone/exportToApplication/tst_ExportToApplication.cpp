/*
 * Exercises the dialog that hands photos to another application, from the list it builds to the
 * program it starts. Desktop entries written to a temporary folder, with the environment pointed
 * at it, decide which applications are found, and their commands run a helper that records its
 * arguments in a file for the tests to read. A replacement for the native file dialogs answers
 * browse requests from a queue and notes the folder each one opened in. Stored choices, queue and
 * notes are reset before each test, while the entries and the environment last for the whole run.
 */
#include "modules/qvStandalone/exportToApplication/CustomAppSelectionComboBox.h"
#include "modules/qvStandalone/exportToApplication/ExportToApplication.h"
#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include "support/TestData.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/NativeDialogs.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWindow>
#include <QtEndian>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Rows keep their AppItemType under this role, while Qt::UserRole itself holds the application's
// path or a marker. The number has to match the role the combo box writes.
constexpr int kTypeRole = Qt::UserRole + 1;

// Creates the parent folders as well. A failed QVERIFY in here marks the test as failed but
// returns only from this helper, so the calling test carries on.
void writeFile(const QString& path, const QByteArray& text, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

/// Answers the file dialog with the next queued path ("" = cancelled).
class FakeDialogs : public ORVO_Lumetrav1::CNativeDialogs
{
public:
    QStringList answers;
    QStringList folders;
    QString getOpenFileName(QWidget*, const QString&, const QString& folder, const QString&, QString*,
                            QFileDialog::Options) override
    {
        // The folder is noted before the answer is chosen, so a cancelled request counts too, and
        // the size of this list tells how many file dialogs were asked for.
        folders << folder;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// Reads the array straight from the settings, so a test sees what the dialog wrote and not what it
// would make of it when loading.
QStringList storedCustomApps()
{
    ORVO_Lumetrav1::CSettings settings;
    QSettings* store = settings.qSettings();
    QStringList paths;
    const int size = store->beginReadArray("ExportToApplicationCustomApps");
    for (int i = 0; i < size; ++i) {
        store->setArrayIndex(i);
        paths << store->value("ExportToApplicationCustomAppPath").toString();
    }
    // Ends the array group; without this, later keys on the same store would be resolved inside
    // the array.
    store->endArray();
    return paths;
}

// The separator row comes out as an empty string, which is how the expected lists below spell it.
QStringList rowTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Builds a photo for the export functions. With an empty processed path it stays unprocessed;
// otherwise it gets both the path of its output and the processed status, whether or not that
// output exists on disk.
QSharedPointer<CAbstractFileItem> item(const QString& source, const QString& processed)
{
    auto fileItem = QSharedPointer<CFileItem>::create(QFileInfo(source), int(SourceItem), nullptr, nullptr);
    if (!processed.isEmpty()) {
        fileItem->setAttribute(faProcessedPath, processed, false);
        fileItem->setProcessingStatus(ItemProcessed);
    }
    return fileItem;
}
} // namespace

/// The export dialog's list, its remembered choices, and the files it hands over.
class tst_ExportToApplication : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_recorder;
    QString m_viewer;
    QString m_editor;
    // Installed by address as the global file dialog provider for the whole run, so it has to
    // outlive every dialog the tests open.
    FakeDialogs m_dialogs;

    void resetSettings()
    {
        ORVO_Lumetrav1::CSettings settings;
        // The last name is that of an array. Removing a settings key also removes what lies
        // beneath it, so the elements and the stored size go too.
        for (const char* key : {"ExportToApplicationDefaultDir", "ExportToApplicationSelectedApp",
                                   "ExportToApplicationCustomApps"})
            settings.remove(key);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Both search locations are moved into the temporary folder before any dialog is built.
        // Applications installed on the machine would otherwise appear in the list and upset the
        // expected rows.
        qputenv("XDG_DATA_HOME", m_dir.filePath("home").toUtf8());
        qputenv("XDG_DATA_DIRS", m_dir.filePath("system").toUtf8());
        m_recorder = LumTest::binaryDir() + QStringLiteral("/argsRecorder");
        m_editor = m_dir.filePath("system/applications/raweditor.desktop");
        m_viewer = m_dir.filePath("system/applications/viewer.desktop");
        // The first argument in the command names the file the helper writes, and %F then expands
        // to all the photos. QString::arg() replaces only numbered markers, so %F passes through
        // untouched.
        writeFile(m_editor,
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Darkroom Raw Editor\n"
                                 "Exec=\"%1\" \"%2\" %F\nMimeType=image/x-dcraw;image/x-adobe-dng;\n")
                      .arg(m_recorder, m_dir.filePath("editor-args.txt"))
                      .toUtf8());
        // This entry takes %U and leaves its paths unquoted, unlike the one above. It records to a
        // file of its own, so the two applications cannot be mistaken for each other.
        writeFile(m_viewer, QStringLiteral("[Desktop Entry]\nType=Application\nName=Image Viewer\n"
                                           "Exec=%1 %2 %U\nMimeType=image/jpeg;\n")
                                .arg(m_recorder, m_dir.filePath("viewer-args.txt"))
                                .toUtf8());
        ORVO_Lumetrav1::CNativeDialogs::setInstance(&m_dialogs);
    }

    // Takes the replacement out again before the test object, and m_dialogs with it, is destroyed.
    void cleanupTestCase() { ORVO_Lumetrav1::CNativeDialogs::setInstance(nullptr); }

    void init()
    {
        resetSettings();
        // Answers left unused by one test would otherwise be handed to the first browse of the
        // next.
        m_dialogs.answers.clear();
        m_dialogs.folders.clear();
    }

    void listAndNothingRestored()
    {
        // The first two arguments are the numbers of unprocessed and processed photos.
        ExportToApplicationDlg dialog(1, 0, nullptr);
        const QComboBox* apps = dialog.applicationList();
        QCOMPARE(rowTexts(apps),
                 (QStringList{"Darkroom Raw Editor", "Image Viewer", "", "Select custom software..."}));
        QCOMPARE(apps->itemData(0, kTypeRole).toInt(), int(AppItemType::KnownApplication));
        QCOMPARE(apps->itemData(0, Qt::UserRole).toString(), m_editor);
        QCOMPARE(apps->itemData(2, kTypeRole).toInt(), int(AppItemType::Separator));
        QCOMPARE(apps->itemData(2, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("separator"));
        // The last row carries a fixed marker where an application would have its path.
        QCOMPARE(apps->itemData(3, Qt::UserRole).toString(), QStringLiteral("selectCustomAppItem"));
        // With no stored choice the custom row becomes current. It names no application, so there
        // is nothing to export to yet.
        QCOMPARE(apps->currentIndex(), 3);
        QVERIFY(!dialog.findChild<QPushButton*>("exportButton")->isEnabled());
    }

    // Icons are read while the dialog is built: a pipe named as an entry's
    // icon would hold the window until something wrote to it.
    void iconThatIsNotAFileIsNotRead()
    {
        QTemporaryDir home;
        const QString fifo = home.filePath("icon.png");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        writeFile(home.filePath("applications/piped.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Piped\nExec=%1 %F\nIcon=%2\n"
                                 "MimeType=image/jpeg;\n")
                      .arg(m_recorder, fifo)
                      .toUtf8());
        // The old value is saved and its restoring guard set up before the variable changes, so
        // even a check that fails and returns early leaves the next test the usual search path.
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", before); });
        qputenv("XDG_DATA_HOME", home.path().toUtf8());

        // The writer's open returns once a reader opens the pipe: if the
        // dialog does, the writer sees it still being built.
        std::atomic<bool> built{false};
        std::atomic<bool> readWhileBuilding{false};
        // Opening a pipe for writing blocks until some reader opens it, so this has to happen on a
        // thread of its own.
        std::thread writer([&] {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
            // Runs once the open has returned. If the flag is still false by then, the reader was
            // the dialog under construction.
            readWhileBuilding = !built;
            if (fd >= 0)
                ::close(fd);
        });
        // Frees the writer when the dialog never touched the pipe. A non-blocking open for reading
        // returns at once and gives the writer its reader, and only then can join() finish. As a
        // guard it also runs when a check fails early, where destroying an unjoined thread would
        // end the program.
        const auto release = qScopeGuard([&] {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            writer.join();
            ::close(fd);
        });
        ExportToApplicationDlg dialog(1, 0, nullptr);
        // Set only after the constructor has returned, so an open that completes later, such as
        // the one caused by the guard, does not count as a read while building.
        built = true;
        QVERIFY(!readWhileBuilding);
        const QComboBox* apps = dialog.applicationList();
        const int row = apps->findText(QStringLiteral("Piped"));
        // The entry must still be listed: an unusable icon costs it the picture, not its row.
        QVERIFY(row >= 0);
        QVERIFY(apps->itemIcon(row).isNull());
    }

    // An icon file that claims a huge picture in a few kilobytes is not
    // decoded while the dialog is built; an ordinary one shows.
    void iconClaimingAHugePictureIsNotRead()
    {
        QTemporaryDir home;
        const QString huge = home.filePath("huge.png"), plain = home.filePath("plain.png");
        // At one bit per pixel this is 8000 * 8000 / 8 = 8,000,000 bytes when decoded, but a
        // single repeated value compresses to very little.
        QImage picture(8000, 8000, QImage::Format_Mono);
        picture.fill(0);
        QVERIFY(picture.save(huge));
        // Makes sure the file really is small, so that a limit on file size alone could not
        // explain the missing icon.
        QVERIFY(QFileInfo(huge).size() < 1024 * 1024);
        picture = QImage(48, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(plain));
        // An icon file of several pictures names its own sizes (48 here)
        // whatever its pictures hold: the huge one follows a small one.
        const QString several = home.filePath("several.ico");
        {
            QFile png(huge), out(several);
            QVERIFY(png.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            QBuffer small;
            // The 48 by 48 picture is encoded into memory, because its byte count is needed to
            // place the second picture.
            QVERIFY(small.open(QIODevice::WriteOnly) && picture.save(&small, "PNG"));
            const QByteArray first = small.data(), second = png.readAll();
            // The length is given explicitly because the literal contains zero bytes, and the
            // first of them would otherwise end it.
            QByteArray ico("\0\0\1\0\2\0", 6);
            // Builds one 16-byte directory entry: the side length claimed for the picture, then
            // the size of its data at byte 8 and its position in the file at byte 12, both
            // little-endian.
            const auto entry = [&](int side, const QByteArray& data, quint32 offset) {
                QByteArray e(16, '\0');
                e[0] = char(side);
                e[1] = char(side);
                e[4] = 1;
                e[6] = 32;
                qToLittleEndian<quint32>(quint32(data.size()), e.data() + 8);
                qToLittleEndian<quint32>(offset, e.data() + 12);
                return e;
            };
            // The data begins after the 6 header bytes and two entries of 16 bytes, so the first
            // picture is at offset 38 and the second directly behind it.
            ico += entry(48, first, 6 + 32);
            // Claims a side of 48 for the picture that is really 8000 wide, so the sizes in the
            // directory cannot be relied on.
            ico += entry(48, second, quint32(6 + 32 + first.size()));
            QVERIFY(out.write(ico + first + second) > 0);
        }
        const QMap<QString, QString> icons{{"Huge", huge}, {"Several", several}, {"Plain", plain}};
        for (auto icon = icons.cbegin(); icon != icons.cend(); ++icon)
            writeFile(home.filePath("applications/" + icon.key() + ".desktop"),
                      QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %F\nIcon=%3\n"
                                     "MimeType=image/jpeg;\n")
                          .arg(icon.key(), m_recorder, icon.value())
                          .toUtf8());
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", before); });
        qputenv("XDG_DATA_HOME", home.path().toUtf8());

        ExportToApplicationDlg dialog(1, 0, nullptr);
        const QComboBox* apps = dialog.applicationList();
        QVERIFY(apps->findText(QStringLiteral("Huge")) >= 0);
        QVERIFY(apps->itemIcon(apps->findText(QStringLiteral("Huge"))).isNull());
        QVERIFY(apps->findText(QStringLiteral("Several")) >= 0);
        QVERIFY(apps->itemIcon(apps->findText(QStringLiteral("Several"))).isNull());
        // The control case: an ordinary icon does load, so the two missing ones were turned down
        // and not merely lost to a broken icon lookup.
        QVERIFY(!apps->itemIcon(apps->findText(QStringLiteral("Plain"))).isNull());
    }

    void restoredSelection_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("exportEnabled");
        // The first row is current before the selection is restored: Export must still be right.
        QTest::newRow("first row") << "@editor" << 0 << true;
        QTest::newRow("second row") << "@viewer" << 1 << true;
        // A stored path that matches no row falls back to the custom row, as if nothing had been
        // stored.
        QTest::newRow("unknown path") << "/nowhere/app" << 3 << false;
        // Paths are compared with their case, so the upper-case spelling of a listed entry does
        // not match.
        QTest::newRow("other case") << "@EDITOR" << 3 << false;
    }

    void restoredSelection()
    {
        QFETCH(QString, stored);
        QFETCH(int, row);
        QFETCH(bool, exportEnabled);
        // The placeholders become the real paths in the temporary folder. QString::replace() minds
        // the case by default, so "@editor" leaves "@EDITOR" for the last call.
        stored.replace("@editor", m_editor)
            .replace("@viewer", m_viewer)
            .replace("@EDITOR", m_editor.toUpper());
        ORVO_Lumetrav1::CSettings().setValue("ExportToApplicationSelectedApp", stored);
        ExportToApplicationDlg dialog(0, 2, nullptr);
        QCOMPARE(dialog.applicationList()->currentIndex(), row);
        QCOMPARE(dialog.findChild<QPushButton*>("exportButton")->isEnabled(), exportEnabled);
    }

    void texts_data()
    {
        QTest::addColumn<int>("unprocessed");
        QTest::addColumn<int>("processed");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("originalsEnabled");
        // With nothing processed the originals are sent in any case, so the checkbox for adding
        // them is disabled.
        QTest::newRow("none processed")
            << 3 << 0 << "3"
            << "The RAW files you selected were not processed. These files will be "
               "exported as original images."
            << false;
        // The number shown is the sum of both kinds, 2 + 5 = 7.
        QTest::newRow("some processed")
            << 2 << 5 << "7"
            << "Some of the RAW files you selected were not processed. These files "
               "will be exported as original images."
            << true;
        // An empty message stands for a hidden notice; the label text is then not compared.
        QTest::newRow("all processed") << 0 << 4 << "4"
                                       << "" << true;
    }

    void texts()
    {
        QFETCH(int, unprocessed);
        QFETCH(int, processed);
        QFETCH(QString, count);
        QFETCH(QString, message);
        QFETCH(bool, originalsEnabled);
        ExportToApplicationDlg dialog(unprocessed, processed, nullptr);
        QCOMPARE(dialog.findChild<QLabel*>("exportNPhotosLabel")->text(),
                 QStringLiteral("<html><head/><body><p>Export <span style=\" font-weight:600;\">%1</span> "
                                "photos</p></body></html>")
                     .arg(count));
        // The dialog is never shown in this test, so isVisible() would be false throughout.
        // isVisibleTo() tells whether the notice would appear along with the dialog.
        QCOMPARE(dialog.findChild<QWidget*>("unprocessedImageWidget")->isVisibleTo(&dialog),
                 !message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(dialog.findChild<QLabel*>("unprocessedImageMessageLabel")->text(), message);
        QCOMPARE(dialog.findChild<QCheckBox*>("exportOriginalRAWCheckbox")->isEnabled(), originalsEnabled);
        // The checkbox starts unticked, whether it is enabled or not.
        QVERIFY(!dialog.exportOriginalRawFiles());
    }

    void customApplicationsRoundTrip()
    {
        QStringList programs;
        // Six programs are one more than the list keeps, so adding the last one must drop the
        // first.
        for (int i = 1; i <= 6; ++i) {
            programs << m_dir.filePath(QStringLiteral("bin/tool%1").arg(i));
            writeFile(programs.last(), "#!/bin/sh\n", true);
        }
        {
            ExportToApplicationDlg dialog(1, 1, nullptr);
            for (const QString& program : programs) {
                m_dialogs.answers << program;
                // The slot is called directly, and the replacement file dialog returns the path
                // just queued.
                dialog.onBrowse();
                QCOMPARE(dialog.selectedApplicationPath(), program);
                QVERIFY(dialog.findChild<QPushButton*>("exportButton")->isEnabled());
            }
            // The first browse opens in /usr/bin, and the last one in the folder of the program
            // chosen before it.
            QCOMPARE(m_dialogs.folders.first(), QStringLiteral("/usr/bin"));
            QCOMPARE(m_dialogs.folders.last(), m_dir.filePath("bin"));
            // The sixth pushed out the oldest; the custom rows sit above the separator, oldest first.
            QCOMPARE(rowTexts(dialog.applicationList()),
                     (QStringList{"Darkroom Raw Editor", "Image Viewer", "tool2", "tool3", "tool4", "tool5",
                                  "tool6", "", "Select custom software..."}));
            // Skipping the first element leaves tool2 to tool6: the stored array drops the oldest
            // program just as the list does.
            QCOMPARE(storedCustomApps(), programs.mid(1));

            // An application already listed is selected, not added again, and the array is not rewritten.
            ORVO_Lumetrav1::CSettings().remove("ExportToApplicationCustomApps");
            // The detour through ".." still leads to tool3, so paths are tidied before they are
            // compared. Two applications and tool2 come first, which puts tool3 at row 3.
            m_dialogs.answers << m_dir.filePath("bin/../bin/tool3");
            dialog.onBrowse();
            QCOMPARE(dialog.applicationList()->currentIndex(), 3);
            QCOMPARE(dialog.applicationList()->count(), 9);
            // The array was removed just before the browse, so anything found here would mean that
            // it had been written again.
            QVERIFY(storedCustomApps().isEmpty());

            // A cancelled file dialog changes nothing.
            dialog.onBrowse();
            QCOMPARE(dialog.applicationList()->currentIndex(), 3);
            // Stores tool3 as the chosen application. The browses that follow are not exported, so
            // this is the choice still found in the settings after the block.
            dialog.onExport();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));

            // A program chosen through a link is listed and started by the
            // link's name, which such programs act by.
            const QString link = m_dir.filePath("bin/viewer");
            // The link points to tool4, which is already listed. It must still become an entry of
            // its own and not be resolved to its target.
            QVERIFY(QFile::link(programs.at(3), link));
            m_dialogs.answers << link;
            dialog.onBrowse();
            QCOMPARE(dialog.selectedApplicationPath(), link);
            QCOMPARE(dialog.applicationList()->currentText(), QStringLiteral("viewer"));
            QCOMPARE(storedCustomApps().last(), link);
            // Choosing the real tool4 afterwards selects tool4 and not the link, so the two stay
            // apart in both directions.
            m_dialogs.answers << m_dir.filePath("bin/../bin/tool4");
            dialog.onBrowse();
            QCOMPARE(dialog.selectedApplicationPath(), programs.at(3));
        }
        QCOMPARE(ORVO_Lumetrav1::CSettings().value("ExportToApplicationSelectedApp").toString(),
                 programs.at(2));

        // Stored apps come back in a new dialog, with the last choice current.
        {
            QSettings* store = nullptr;
            ORVO_Lumetrav1::CSettings settings;
            store = settings.qSettings();
            // Writes a known list of tool2 to tool4 in place of what the browsing above left
            // behind. As no size is given, endArray() stores one based on the elements written.
            store->beginWriteArray("ExportToApplicationCustomApps");
            for (int i = 0; i < 3; ++i) {
                store->setArrayIndex(i);
                store->setValue("ExportToApplicationCustomAppPath", programs.at(i + 1));
            }
            store->endArray();
        }
        ExportToApplicationDlg again(1, 0, nullptr);
        QCOMPARE(rowTexts(again.applicationList()),
                 (QStringList{"Darkroom Raw Editor", "Image Viewer", "tool2", "tool3", "tool4", "",
                              "Select custom software..."}));
        // Row 3 is tool3 again, after the two found applications and tool2, and matches the choice
        // stored by the first dialog.
        QCOMPARE(again.applicationList()->currentIndex(), 3);
        QCOMPARE(again.applicationList()->itemData(3, kTypeRole).toInt(),
                 int(AppItemType::CustomApplication));
        QCOMPARE(again.applicationList()->itemData(3, Qt::ToolTipRole).toString(), QStringLiteral("tool3"));
    }

    // The stored size is only a claim: a profile edited by hand that names
    // two billion elements loads the ones stored, gaps left out, at once.
    void customApplicationsBeyondWhatIsStored()
    {
        // Neither program is created on disk, so the rows expected below also show that stored
        // applications are listed without being present.
        const QStringList programs{m_dir.filePath("bin/first"), m_dir.filePath("bin/third")};
        {
            ORVO_Lumetrav1::CSettings settings;
            QSettings* store = settings.qSettings();
            store->beginWriteArray("ExportToApplicationCustomApps");
            store->setArrayIndex(0);
            store->setValue("ExportToApplicationCustomAppPath", programs.at(0));
            // Element 1 is left out on purpose, so the loader meets a gap between two real
            // entries.
            store->setArrayIndex(2);
            store->setValue("ExportToApplicationCustomAppPath", programs.at(1));
            store->endArray();
            // Must come after endArray(), which writes a size of its own and would overwrite this
            // one.
            store->setValue("ExportToApplicationCustomApps/size", 2000000000);
        }
        ExportToApplicationDlg dialog(1, 0, nullptr);
        QCOMPARE(rowTexts(dialog.applicationList()),
                 (QStringList{"Darkroom Raw Editor", "Image Viewer", "first", "third", "",
                              "Select custom software..."}));
        ORVO_Lumetrav1::CSettings().remove("ExportToApplicationCustomApps");
    }

    // Picking the first listed application selects its row instead of adding it again.
    void browsingToTheFirstListedApplicationSelectsIt()
    {
        ExportToApplicationDlg dialog(1, 0, nullptr);
        const int rows = dialog.applicationList()->count();
        // The answer is the path of the desktop entry itself, which is what the row for a found
        // application stores.
        m_dialogs.answers << m_editor;
        dialog.onBrowse();
        // Row 0 is a valid match and must not be taken for "not found", which would add the
        // application a second time.
        QCOMPARE(dialog.applicationList()->currentIndex(), 0);
        QCOMPARE(dialog.applicationList()->count(), rows);
        QVERIFY(storedCustomApps().isEmpty());
    }

    void selectCustomRowOpensBrowse()
    {
        ExportToApplicationDlg dialog(1, 0, nullptr);
        const int row = dialog.applicationList()->count() - 1;
        // Stands for choosing the last row in the open list, the choice that is meant to ask for a
        // program.
        dialog.onAppItemActivated(row);
        QVERIFY(m_dialogs.folders.isEmpty()); // only once the popup has closed
        // Keeps the event loop running until the postponed browse has happened. The answer queue
        // is empty, so it counts as cancelled: the custom row stays current and Export stays
        // disabled.
        QTRY_COMPARE(m_dialogs.folders.size(), 1);
        QCOMPARE(dialog.applicationList()->currentIndex(), row);
        QVERIFY(!dialog.findChild<QPushButton*>("exportButton")->isEnabled());
    }

    // Keys and the wheel step the closed list from row to row, and Qt reports
    // each step as an activation: passing "Select custom software..." on the
    // way must not open a file dialog. Choosing the row in the open list
    // still does (above).
    void steppingOntoCustomRowOpensNothing_data()
    {
        // Each row uses one of the two inputs, and a key of 0 means that the wheel is used.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("wheel");
        QTest::newRow("Down") << int(Qt::Key_Down) << 0;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0;
        QTest::newRow("End") << int(Qt::Key_End) << 0;
        // Typing a letter jumps to the next row that starts with it, and the custom row is the
        // only one here with an S.
        QTest::newRow("typed S") << int(Qt::Key_S) << 0;
        QTest::newRow("wheel down") << 0 << -120;
    }

    void steppingOntoCustomRowOpensNothing()
    {
        QFETCH(int, key);
        QFETCH(int, wheel);
        ExportToApplicationDlg dialog(1, 0, nullptr);
        CustomAppSelectionComboBox* apps = dialog.applicationList();
        const int custom = apps->count() - 1;
        // Row 1 is the last application and row 2 the separator, which cannot be current. A single
        // step down therefore lands on the custom row at 3.
        apps->setCurrentIndex(1);
        QSignalSpy activated(apps, QOverload<int>::of(&QComboBox::activated));
        if (key) {
            QTest::keyClick(apps, Qt::Key(key));
        } else {
            const QPoint centre = apps->rect().center();
            QWheelEvent event(centre, apps->mapToGlobal(centre), QPoint(), QPoint(0, wheel), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(apps, &event);
        }
        QCOMPARE(apps->currentIndex(), custom);
        // Shows that Qt did report the step as an activation, so the missing file dialog is not
        // simply due to a missing signal.
        QCOMPARE(activated.count(), 1);
        // A browse would run from a zero-delay timer: one started now runs after it.
        bool flushed = false;
        QTimer::singleShot(0, this, [&flushed] { flushed = true; });
        QTRY_VERIFY(flushed);
        QVERIFY(m_dialogs.folders.isEmpty());
        QVERIFY(!dialog.findChild<QPushButton*>("exportButton")->isEnabled());
        // Once the step is over, choosing the row in the open list asks again.
        emit apps->activated(custom);
        QTRY_COMPARE(m_dialogs.folders.size(), 1);
    }

    void deletedApplicationIsNotRemembered()
    {
        const QString program = m_dir.filePath("bin/shortlived");
        writeFile(program, "#!/bin/sh\n", true);
        ExportToApplicationDlg dialog(1, 0, nullptr);
        m_dialogs.answers << program;
        dialog.onBrowse();
        // The program disappears between being chosen and being exported to. The export is still
        // accepted and the path still reported, but the choice is not stored for next time.
        QVERIFY(QFile::remove(program));
        dialog.onExport();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!ORVO_Lumetrav1::CSettings().contains("ExportToApplicationSelectedApp"));
        QCOMPARE(dialog.selectedApplicationPath(), program);
    }

    // Three photos are used: a.cr2 with the output a.dng, b.cr2 with none, and c.nef with the
    // output c.jpg. The rows vary which files are gone from disk and whether originals are wanted
    // as well.
    void fileListHandedToApplication_data()
    {
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<bool>("originals");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("note"); // how the dialog's "not processed" note begins
        QTest::addColumn<int>("count");    // the photos the dialog names
        const QString some = QStringLiteral("Some of the RAW files you selected were not processed.");
        // A processed photo sends its output, and an unprocessed one sends its original even
        // though originals were not asked for.
        QTest::newRow("outputs only")
            << QStringList() << false << QStringList{"a.dng", "b.cr2", "c.jpg"} << some << 3;
        // Each original comes right before its own output. Five files are sent, but the dialog
        // counts photos and still says 3.
        QTest::newRow("with originals")
            << QStringList() << true << QStringList{"a.cr2", "a.dng", "b.cr2", "c.nef", "c.jpg"} << some << 3;
        // Deleted outside the program: the outputs' originals go instead, as
        // unprocessed photos.
        QTest::newRow("outputs deleted")
            << QStringList{"a.dng", "c.jpg"} << false << QStringList{"a.cr2", "b.cr2", "c.nef"}
            << "The RAW files you selected were not processed." << 3;
        QTest::newRow("original deleted")
            << QStringList{"c.nef"} << true << QStringList{"a.cr2", "a.dng", "b.cr2", "c.jpg"} << some << 3;
        // A photo with nothing left to hand over is not counted either.
        QTest::newRow("a photo gone")
            << QStringList{"b.cr2"} << false << QStringList{"a.dng", "c.jpg"} << QString() << 2;
        QTest::newRow("nothing left") << QStringList{"a.dng", "b.cr2", "a.cr2", "c.jpg", "c.nef"} << false
                                      << QStringList() << QString() << 0;
    }

    void fileListHandedToApplication()
    {
        QFETCH(QStringList, deleted);
        QFETCH(bool, originals);
        QFETCH(QStringList, expected);
        QFETCH(QString, note);
        QFETCH(int, count);
        QTemporaryDir photos;
        QVERIFY(photos.isValid());
        for (const char* name : {"a.cr2", "a.dng", "b.cr2", "c.nef", "c.jpg"})
            writeFile(photos.filePath(name), name);
        // The items are built while all the files exist and the deletions follow, so some items
        // name outputs that are no longer there.
        const QList<QSharedPointer<CAbstractFileItem>> items{
            item(photos.filePath("a.cr2"), photos.filePath("a.dng")), item(photos.filePath("b.cr2"), ""),
            item(photos.filePath("c.nef"), photos.filePath("c.jpg"))};
        for (const QString& name : deleted)
            QVERIFY(QFile::remove(photos.filePath(name)));
        for (QString& name : expected)
            name = photos.filePath(name);
        QCOMPARE(exportFileList(items, originals), expected);

        // The whole action: the dialog run by the window, then the chosen application started.
        ORVO_Lumetrav1::CSettings().setValue("ExportToApplicationSelectedApp", m_editor);
        const QString record = m_dir.filePath("editor-args.txt");
        // A record left by an earlier row would satisfy the wait below before the new process had
        // written anything.
        QFile::remove(record);
        if (expected.isEmpty()) {
            // No dialog, nothing started.
            QVERIFY(!exportItemsToApplication(nullptr, items));
            QVERIFY(!QFileInfo::exists(record));
            return;
        }
        QString shownNote;
        QString title;
        // Has to be queued before the export call, which does not return while its dialog is open.
        // The timer fires inside the dialog's own event loop, where the dialog is the active modal
        // widget. The captured locals outlive it because the export returns only after the click.
        QTimer::singleShot(0, this, [originals, &shownNote, &title] {
            auto* dialog = qobject_cast<ExportToApplicationDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            title = dialog->findChild<QLabel*>("exportNPhotosLabel")->text();
            if (dialog->findChild<QWidget*>("unprocessedImageWidget")->isVisibleTo(dialog))
                shownNote = dialog->findChild<QLabel*>("unprocessedImageMessageLabel")->text();
            dialog->findChild<QCheckBox*>("exportOriginalRAWCheckbox")->setChecked(originals);
            dialog->findChild<QPushButton*>("exportButton")->click();
        });
        QVERIFY(exportItemsToApplication(nullptr, items));
        // Every string starts with an empty one, so the second condition is needed to catch a
        // notice that should not have been shown.
        QVERIFY2(shownNote.startsWith(note) && shownNote.isEmpty() == note.isEmpty(), qPrintable(shownNote));
        QVERIFY2(title.contains(QString::number(count)), qPrintable(title));
        // The application runs as a process of its own, so its record appears some time later. The
        // helper writes under a temporary name and renames it when done, so a record that exists
        // is complete.
        QTRY_VERIFY(QFileInfo::exists(record));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The order is compared too: the application receives the files in the order
        // exportFileList() gives them.
        QCOMPARE(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts), expected);
    }

    // The button the keyboard has reached answers Return, as in any dialog;
    // from the list of applications Return exports.
    void returnAnswersTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("Export") << "exportButton" << int(QDialog::Accepted);
        QTest::newRow("Cancel") << "cancelButton" << int(QDialog::Rejected);
        QTest::newRow("the list") << "appsToExportComboBox" << int(QDialog::Accepted);
    }

    void returnAnswersTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        // A stored application makes Export enabled from the start, which the check on the focused
        // button relies on.
        ORVO_Lumetrav1::CSettings().setValue("ExportToApplicationSelectedApp", m_viewer);
        ExportToApplicationDlg dialog(1, 0, nullptr);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // A widget only gets the keyboard focus in an active window, so the test waits for that
        // before setting it.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* pressed = dialog.findChild<QWidget*>(button);
        QVERIFY(pressed && pressed->isEnabled());
        pressed->setFocus();
        QTRY_VERIFY(pressed->hasFocus());
        QTest::keyClick(pressed, Qt::Key_Return);
        // Needed beside the result: a dialog's result is Rejected before anyone has answered it,
        // so for Cancel only the closing shows that the key had an effect.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
        QCOMPARE(dialog.selectedApplicationPath(), m_viewer);
    }

    // The frameless dialog is moved by dragging any free spot of it, its
    // header included.
    void dragMovesTheDialog_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::newRow("header") << "exportNPhotosLabel";
        QTest::newRow("body") << "softwareSelectionLayout";
    }

    void dragMovesTheDialog()
    {
        QFETCH(QString, widget);
        ExportToApplicationDlg dialog(3, 0, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto* grabbed = dialog.findChild<QWidget*>(widget);
        QVERIFY(grabbed);
        QWindow* window = dialog.windowHandle();
        // A spot 5 pixels in from the left edge and half way down the widget, converted to dialog
        // coordinates because the mouse events go to the window. Qt then picks the widget under
        // the pointer, as it does for a real drag.
        const QPoint press = grabbed->mapTo(&dialog, QPoint(5, grabbed->height() / 2));
        const QPoint start = dialog.pos();
        const QPoint drag(40, 30);
        QTest::mousePress(window, Qt::LeftButton, {}, press);
        QTest::mouseMove(window, press + drag);
        // The window system may carry out the move later, so the position is awaited. It must
        // differ from the start by exactly the drag distance.
        QTRY_COMPARE(dialog.pos(), start + drag);
        // The dialog now stands under the pointer.
        QTest::mouseRelease(window, Qt::LeftButton, {}, press);
    }

    void cancelledExportStartsNothing()
    {
        ORVO_Lumetrav1::CSettings().setValue("ExportToApplicationSelectedApp", m_editor);
        // Queued ahead of the export for the same reason as above: the call blocks in the dialog
        // until something answers it.
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<ExportToApplicationDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QPushButton*>("cancelButton")->click();
        });
        const QString photo = m_dir.filePath("photos/a.cr2");
        writeFile(photo, "raw");
        QVERIFY(!exportItemsToApplication(nullptr, {item(photo, "")}));
        // An empty list returns false without opening a dialog. The timer has already fired, so a
        // dialog opened here would have nothing to close it.
        QVERIFY(!exportItemsToApplication(nullptr, {}));
    }
};

LUM_TEST_MAIN(tst_ExportToApplication)
#include "tst_ExportToApplication.moc"
