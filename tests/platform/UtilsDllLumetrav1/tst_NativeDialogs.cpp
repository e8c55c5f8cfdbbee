// Where the file dialogs open when the folder they are given is empty or gone,
// and what they answer for the files picked.
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/NativeDialogs.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

using namespace ORVO_Lumetrav1;

namespace {
struct Seen
{
    QString folder;
    QStringList selected;
};

// Runs `open`, which shows a file dialog modally, and reports where that
// dialog stood when it came up; the dialog is then cancelled.
template <typename Open>
Seen whereDialogOpens(Open open)
{
    Seen seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen.folder = dialog->directory().absolutePath();
        seen.selected = dialog->selectedFiles();
        dialog->reject();
    });
    poll.start(10);
    open();
    return seen;
}
} // namespace

class tst_NativeDialogs : public QObject
{
    Q_OBJECT

private slots:
    void foldersFallBackToHome_data();
    void foldersFallBackToHome();
    void saveKeepsProposedName_data();
    void saveKeepsProposedName();
    void pickedFilesKeepQuotesInNames_data();
    void pickedFilesKeepQuotesInNames();

private:
    QTemporaryDir m_dir;
};

void tst_NativeDialogs::foldersFallBackToHome_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    QTest::newRow("none given") << QString() << home;
    QTest::newRow("folder gone") << m_dir.filePath(QStringLiteral("unplugged/DCIM")) << home;
    QTest::newRow("existing folder") << m_dir.path() << m_dir.path();
}

void tst_NativeDialogs::foldersFallBackToHome()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    const auto options = QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog;
    CNativeDialogs* dialogs = CNativeDialogs::getInstance();

    QCOMPARE(whereDialogOpens([&] { dialogs->getExistingDirectory(nullptr, QString(), given, options); }).folder,
             expected);
    QCOMPARE(whereDialogOpens([&] {
                 dialogs->getOpenFileNamesFromOneDirectory(nullptr, QString(), QString(), given,
                                                           QFileDialog::DontUseNativeDialog);
             }).folder,
             expected);
    QCOMPARE(whereDialogOpens([&] {
                 dialogs->getOpenFileName(nullptr, QString(), given, QString(), nullptr,
                                          QFileDialog::DontUseNativeDialog);
             }).folder,
             expected);
}

void tst_NativeDialogs::saveKeepsProposedName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    QTest::newRow("bare name") << QStringLiteral("EULA.html") << home + QStringLiteral("/EULA.html");
    QTest::newRow("existing folder") << m_dir.filePath(QStringLiteral("EULA.html"))
                                     << m_dir.filePath(QStringLiteral("EULA.html"));
    // After a dialog in another folder, so that the dialog's memory of its
    // last folder cannot stand in for the home folder.
    QTest::newRow("folder gone") << m_dir.filePath(QStringLiteral("gone/EULA.html"))
                                 << home + QStringLiteral("/EULA.html");
}

void tst_NativeDialogs::saveKeepsProposedName()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    const Seen seen = whereDialogOpens([&] {
        CNativeDialogs::getInstance()->getSaveFileName(nullptr, QString(), given, QString(), nullptr,
                                                       QFileDialog::DontUseNativeDialog);
    });
    QCOMPARE(seen.folder, QFileInfo(expected).absolutePath());
    QCOMPARE(seen.selected, QStringList{expected});
}

void tst_NativeDialogs::pickedFilesKeepQuotesInNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain names") << QStringList{QStringLiteral("IMG_1.CRW"), QStringLiteral("IMG_2.NEF")};
    QTest::newRow("one quote") << QStringList{QStringLiteral("IMG_1.CRW"),
                                              QStringLiteral("quo\"te's 100%#.CRW")};
    QTest::newRow("one file, two quotes") << QStringList{QStringLiteral("Tom\"\"s.CRW")};
    QTest::newRow("one file, one quote") << QStringList{QStringLiteral("a\"b.CRW")};
    QTest::newRow("quotes in both") << QStringList{QStringLiteral("a\"b.CRW"), QStringLiteral("\"c\" d.NEF"),
                                                   QStringLiteral("e.NEF")};
}

// The files are picked in the chooser's list, as a click and Ctrl+clicks do,
// and Open is pressed.
void tst_NativeDialogs::pickedFilesKeepQuotesInNames()
{
    QFETCH(QStringList, names);
    QTemporaryDir folder;
    QStringList expected;
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        expected << QFileInfo(file).absoluteFilePath();
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* view = dialog ? dialog->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
        if (!view)
            return;
        poll.stop();
        // The chooser writes the picked names into its name box only while
        // the box does not have the focus, as after clicks in the list.
        QApplication::setActiveWindow(dialog);
        dialog->findChild<QTreeView*>(QStringLiteral("treeView"))->setFocus();
        auto* files = dialog->findChild<QFileSystemModel*>();
        for (const QString& path : expected)
            view->selectionModel()->select(files->index(path),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
        // A dialog that did not answer is cancelled, so the test goes on.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start(10);
    QStringList picked = CNativeDialogs::getInstance()->getOpenFileNamesFromOneDirectory(
        nullptr, QString(), QString(), folder.path(), QFileDialog::DontUseNativeDialog);
    picked.sort();
    expected.sort();
    QCOMPARE(picked, expected);
}

LUM_TEST_MAIN(tst_NativeDialogs)
#include "tst_NativeDialogs.moc"
