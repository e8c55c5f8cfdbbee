// Test-only showcase: the module selection dialog mid-download and the export
// dialog with realistic content, in a private profile, for looking at by eye
// (screenshots under Xvfb). Not run by CTest.
//   moduleDialogsShowcase caf | export
#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "modules/qvStandalone/cafDialog/CafDialog.h"
#include "modules/qvStandalone/cafDialog/CafListWidget.h"
#include "modules/qvStandalone/exportToApplication/CustomAppSelectionComboBox.h"
#include "modules/qvStandalone/exportToApplication/ExportToApplication.h"

#include "support/HttpTestServer.h"
#include "support/TestMain.h"
#include "support/ViewerLook.h"

#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// Can be called repeatedly for one folder, since mkpath() also succeeds when the folder exists.
// The id is used as the file name, so it must carry the .desktop suffix, and mime is a list in
// which each type ends with a semicolon.
void writeEntry(const QString& folder, const QString& id, const QString& name, const QString& mime)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + id);
    file.open(QIODevice::WriteOnly);
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign inside the name is not
    // expanded again. %F is no numbered marker and stays in the Exec line, whose command does
    // nothing when run.
    file.write(QStringLiteral(
                   "[Desktop Entry]\nType=Application\nName=%1\nExec=sh -c true %F\nIcon=image-x-generic\n"
                   "MimeType=%2\n")
                   .arg(name, mime)
                   .toUtf8());
}
} // namespace

// The first argument picks the dialog: "export" shows the export dialog, while anything else, or
// no argument, shows the module selection. The dialog's result becomes the exit code.
int main(int argc, char** argv)
{
    LumTest::isolateProfile();
    // Declared before the application and the dialogs, so the folder is removed only after they
    // are gone.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.filePath("home").toUtf8());
    // Both variables are set before QApplication exists, so later lookups see them. Earlier
    // folders take precedence, which puts the entries written below ahead of installed ones, while
    // /usr/share stays reachable.
    qputenv("XDG_DATA_DIRS", (data.filePath("system") + ":/usr/share").toUtf8());
    QApplication app(argc, argv);
    LumTest::applyApplicationLook(app);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Lumetra"));
    window.setGeometry(60, 40, 1400, 900);
    window.setStyleSheet(QStringLiteral("background:#1b1b1b;"));
    window.show();

    const QString what = app.arguments().value(1, QStringLiteral("caf"));
    if (what == QLatin1String("export")) {
        // Desktop entries are looked for in the "applications" folder of each data directory, so
        // this must match the "system" path set above.
        const QString apps = data.filePath("system/applications");
        writeEntry(apps, QStringLiteral("rawstudio-pro.desktop"), QStringLiteral("Darkroom Raw Editor"),
                   QStringLiteral("image/x-canon-cr2;image/x-adobe-dng;"));
        writeEntry(apps, QStringLiteral("viewer.desktop"), QStringLiteral("Image Viewer"),
                   QStringLiteral("image/jpeg;"));
        writeEntry(apps, QStringLiteral("retouch.desktop"), QStringLiteral("Photo Retouch Studio"),
                   QStringLiteral("image/jpeg;image/tiff;"));
        ORVO_Lumetrav1::CSettings settings;
        QSettings* store = settings.qSettings();
        // No size is given, so QSettings derives it from the highest index written, here one
        // entry. endArray() must come before other keys are written through this store, or they
        // would land under the array's prefix.
        store->beginWriteArray(QStringLiteral("ExportToApplicationCustomApps"));
        store->setArrayIndex(0);
        const QString tool = data.filePath(QStringLiteral("bin/contact-sheet-maker"));
        QDir().mkpath(data.filePath(QStringLiteral("bin")));
        QFile script(tool);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n");
        script.close();
        // Adds the execute bit to whatever permissions the new file got; without it the script
        // would be a plain text file.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        store->setValue(QStringLiteral("ExportToApplicationCustomAppPath"), tool);
        store->endArray();
        settings.setValue(QStringLiteral("ExportToApplicationSelectedApp"),
                          QString(apps + QStringLiteral("/rawstudio-pro.desktop")));
        // Flushed before the dialog is built, in case it reads through a settings object of its
        // own.
        settings.sync();
        ExportToApplicationDlg dialog(2, 5, &window);
        // The flag may stand anywhere in the arguments. The delay gives exec() time to show the
        // dialog before the list pops up over it.
        if (app.arguments().contains(QStringLiteral("--open-list")))
            QTimer::singleShot(500, &dialog, [&dialog] { dialog.applicationList()->showPopup(); });
        return dialog.exec();
    }

    LumTest::HttpTestServer server;
    server.start();
    // 3 MiB in 16 KiB chunks is 192 chunks; at one every 120 ms the transfer lasts about 23
    // seconds, long enough to look at the progress display.
    LumTest::HttpTestServer::Reply trickle =
        LumTest::HttpTestServer::Reply::ok(QByteArray(3 * 1024 * 1024, 'c'));
    trickle.chunkSize = 16 * 1024;
    trickle.chunkIntervalMs = 120;
    server.setDefaultReply(trickle);
    // Set after start(), when the server's address is known, and before the dialog can ask for a
    // module.
    ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("CAF/ModuleDownloadHost"), server.url().toString());
    QDir().mkpath(ORVO_Lumetrav1::CStorageLocation::getCafModulesPathCurrent());
    // Leaves an empty file, closed at the end of the statement, so this module counts as present.
    // The folder has to exist first, hence the mkpath() above.
    QFile(cafModuleFilePath(QStringLiteral("ef-24-105mm-f4l-is-usm-canoneos6d"))).open(QIODevice::WriteOnly);

    // The photos need not exist: QFileInfo just holds their paths.
    CafGroups groups;
    groups.insert({QStringLiteral("fixed-lens-canong2"),
                   QStringLiteral("fixed-lens-with-geobartic-0.5x-converter-canong2")},
                  {QFileInfo(QStringLiteral("/home/ana/Pictures/2024-06 Lisbon/CRW_0304.CRW")),
                   QFileInfo(QStringLiteral("/home/ana/Pictures/2024-06 Lisbon/CRW_0305.CRW")),
                   QFileInfo(QStringLiteral("/home/ana/Pictures/2024-06 Lisbon/CRW_0306.CRW"))});
    groups.insert(
        {QStringLiteral("ef-24-105mm-f4l-is-usm-canoneos6d"),
         QStringLiteral("ef-24-70mm-f28l-usm-canoneos6d")},
        {QFileInfo(QStringLiteral("/home/ana/Pictures/Wedding_Sofia_and_Tiago_2024_ceremony_0001.CR2"))});
    // Keys repeat the id lists of the groups in the same order, because string lists compare
    // element by element.
    CafGroupNames names;
    names.insert(
        {QStringLiteral("fixed-lens-canong2"),
         QStringLiteral("fixed-lens-with-geobartic-0.5x-converter-canong2")},
        {{QStringLiteral("fixed-lens-canong2"), QStringLiteral("Canon PowerShot G2 + fixed lens")},
         {QStringLiteral("fixed-lens-with-geobartic-0.5x-converter-canong2"),
          QStringLiteral("Canon PowerShot G2 + fixed lens with Geobartic 0.5x wide-angle converter")}});
    names.insert({QStringLiteral("ef-24-105mm-f4l-is-usm-canoneos6d"),
                  QStringLiteral("ef-24-70mm-f28l-usm-canoneos6d")},
                 {{QStringLiteral("ef-24-105mm-f4l-is-usm-canoneos6d"),
                   QStringLiteral("Canon EOS 6D + Canon EF 24-105mm f/4L IS USM")},
                  {QStringLiteral("ef-24-70mm-f28l-usm-canoneos6d"),
                   QStringLiteral("Canon EOS 6D + Canon EF 24-70mm f/2.8L USM")}});
    CCafDialog dialog(groups, names, &window);
    // Started before exec() but fires inside it, so the rows are changed and the button clicked on
    // a visible dialog.
    QTimer::singleShot(300, &dialog, [&dialog] {
        // The list is found by its key, not its position. Its second module has no file yet, so
        // checking it makes this group download as well, next to the first group.
        for (CafListWidget* list : dialog.cafLists())
            if (list->groupKey().contains(QStringLiteral("ef-24-105mm-f4l-is-usm-canoneos6d")))
                list->cafItems().at(1)->setChecked(true);
        dialog.findChild<QPushButton*>(QStringLiteral("downloadButton"))->click();
    });
    return dialog.exec();
}
