/*
 * Checks the licence viewer: what it saves and copies, what its buttons do, and where a web link
 * leads. A small HTML file written once in initTestCase serves as the agreement for most tests.
 * The save dialog is replaced for the whole run by ScriptedDialogs, so a test sets the answer
 * first and then calls onSaveAs, which returns without a window having to be handled. Results are
 * read back from the saved file, the clipboard or the application log.
 */
#include "modules/qvStandalone/licenseAgreement/licenseAgreement.h"
#include "support/LogSearch.h"
#include "support/OpenedUrls.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/NativeDialogs.h>

#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>

namespace {
// Saved and copied HTML is compared with these exact bytes, so a version rewritten by the text
// browser would not match.
const QByteArray kAgreement =
    "<html><body><h3>Agreement</h3><p>First clause.</p><p>Second clause.</p></body></html>";

/// Answers the save dialog with a chosen path.
class ScriptedDialogs : public ORVO_Lumetrav1::CNativeDialogs
{
public:
    // The path the dialog returns; an empty string stands for a cancelled dialog. It keeps its
    // value between tests, so each save needs it set anew.
    QString answer;
    QString caption;
    QString startPath;
    QString getSaveFileName(QWidget*, const QString& caption_, const QString& path, const QString&, QString*,
                            QFileDialog::Options) override
    {
        caption = caption_;
        startPath = path;
        return answer;
    }
};

// Returns a marker text when the file cannot be opened, so that a missing file is not mistaken for
// an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

/// The licence viewer's save (HTML or text by suffix) and copy.
class tst_LicenseAgreement : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    QString m_source;
    LumTest::AppLogReader m_log;

private slots:
    void initTestCase()
    {
        m_source = m_dir.filePath("eula.html");
        // The file closes at the end of this method, which puts the text on disk before the first
        // viewer reads it.
        QFile file(m_source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kAgreement);
        ORVO_Lumetrav1::CNativeDialogs::setInstance(&m_dialogs);
        QVERIFY(m_log.start());
    }

    // The installed pointer leads to a member of this object, so it is withdrawn before the object
    // goes.
    void cleanupTestCase() { ORVO_Lumetrav1::CNativeDialogs::setInstance(nullptr); }

    void saveWritesTheShownText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plainText");
        QTest::newRow("html") << "a.html" << false;
        QTest::newRow("htm") << "b.htm" << false;
        QTest::newRow("txt") << "c.txt" << true;
        // The suffix is matched whatever its case, so d.TXT gets plain text like c.txt.
        QTest::newRow("TXT in capitals") << "d.TXT" << true;
        // A suffix other than txt falls back to HTML, even one that belongs to another format.
        QTest::newRow("other suffix") << "e.doc" << false;
    }

    void saveWritesTheShownText()
    {
        QFETCH(QString, name);
        QFETCH(bool, plainText);
        LicenseAgreement viewer(m_source);
        auto* browser = viewer.findChild<QTextBrowser*>();
        QVERIFY(browser->toPlainText().contains("Second clause."));
        m_dialogs.answer = m_dir.filePath(name);
        viewer.onSaveAs();
        QCOMPARE(m_dialogs.caption, QString("Save EULA"));
        QCOMPARE(m_dialogs.startPath, QDir::home().filePath("EULA-Orvo Lumetra.html"));
        QCOMPARE(readAll(m_dialogs.answer), plainText ? browser->toPlainText().toUtf8() : kAgreement);
    }

    void cancelledOrUnwritableSavesNothing()
    {
        LicenseAgreement viewer(m_source);
        m_dialogs.answer.clear();
        viewer.onSaveAs();
        // The parent folder does not exist, so the file cannot be opened; the save must neither
        // create the folder nor leave a file.
        m_dialogs.answer = m_dir.filePath("no-such-folder/eula.html");
        viewer.onSaveAs();
        QVERIFY(!QFile::exists(m_dialogs.answer));
    }

    // A disk that fills up takes the whole agreement into QFile's buffer and
    // refuses it only when the buffer is written out; that is still told.
    void fullDiskIsLogged()
    {
        if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
            QSKIP("no /dev/full here");
        LicenseAgreement viewer(m_source);
        m_dialogs.answer = QStringLiteral("/dev/full");
        // Discards earlier log lines, so that the message found below belongs to this save.
        m_log.take();
        viewer.onSaveAs();
        QVERIFY(LumTest::logShows(
            m_log, "Not all data of license agreement has been written to output file: /dev/full"));
    }

    void copyPutsBothForms()
    {
        LicenseAgreement viewer(m_source);
        viewer.onCopy();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        QVERIFY(data);
        // The HTML form is the source text itself, while the plain form must come without tags.
        QCOMPARE(data->html(), QString::fromUtf8(kAgreement));
        QVERIFY(data->text().contains("First clause."));
        QVERIFY(!data->text().contains("<p>"));
    }

    // The buttons reach their actions: Copy fills the clipboard, Save as
    // writes the file, Close closes the viewer.
    void buttonsAct()
    {
        LicenseAgreement viewer(m_source);
        viewer.show();
        // An earlier copy may have left the same HTML here; clearing it proves that the button
        // filled the clipboard.
        QGuiApplication::clipboard()->clear();
        viewer.findChild<QPushButton*>("pbCopy")->click();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        QVERIFY(data);
        QCOMPARE(data->html(), QString::fromUtf8(kAgreement));
        m_dialogs.answer = m_dir.filePath("by-button.html");
        viewer.findChild<QPushButton*>("pbSaveAs")->click();
        QCOMPARE(readAll(m_dialogs.answer), kAgreement);
        QVERIFY(viewer.isVisible());
        viewer.findChild<QPushButton*>("pbClose")->click();
        QVERIFY(!viewer.isVisible());
        // Closing by the button counts as accepting the dialog, not as rejecting it.
        QCOMPARE(viewer.result(), int(QDialog::Accepted));
    }

    // A web link in the agreement opens in the browser; the viewer keeps
    // showing the agreement.
    void webLinkOpensOutside()
    {
        const QString page = m_dir.filePath("linked.html");
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body><p><a "
                   "href=\"https://www.orvo-imaging.example/privacy\">privacy</a></p></body></html>");
        // Writes out the buffered page before the viewer opens the same path.
        file.close();
        // Receives https links in place of the desktop's browser, so the click can be checked and
        // nothing is opened outside.
        LumTest::OpenedUrls catcher({"https"});
        LicenseAgreement viewer(page);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        auto* browser = viewer.findChild<QTextBrowser*>();
        const QTextCursor word = browser->document()->find("privacy");
        QVERIFY(!word.isNull());
        QTextCursor inside(browser->document());
        // Two characters into the word, between "pr" and "ivacy", so the click lands well inside
        // the link and not on its edge.
        inside.setPosition(word.selectionStart() + 2);
        const QPoint at = browser->cursorRect(inside).center();
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl("https://www.orvo-imaging.example/privacy")});
        // An unchanged source shows that the text browser did not follow the link itself.
        QCOMPARE(browser->source(), QUrl::fromLocalFile(page));
    }

    void unreadableSourceStillCopiesAndSavesText()
    {
        LicenseAgreement viewer(m_dir.filePath("gone.html"));
        viewer.onCopy();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        // Even with no source to read, the HTML form has to be present on the clipboard, only
        // empty.
        QVERIFY(data && data->hasHtml());
        QVERIFY(data->html().isEmpty());
        m_dialogs.answer = m_dir.filePath("empty.html");
        viewer.onSaveAs();
        QCOMPARE(readAll(m_dialogs.answer), QByteArray()); // created, nothing to write
    }
};

LUM_TEST_MAIN(tst_LicenseAgreement)
#include "tst_LicenseAgreement.moc"
