// Shows the update dialog with sample release notes, or (with "box") the
// up-to-date box, the failed check (with "error") or the answer that offers a
// version without its address (with "noaddress"), for looking at by eye:
// updateDialogViewer [box|error|noaddress]
#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateReply.h"
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateDialog.h"
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateService.h"
#include "modules/qvStandalone/qvUpdate/UpdateMessageBox.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("viewerWindow"));
    window.setStyleSheet(QStringLiteral("#viewerWindow { background: #1e1f22; }"));
    window.resize(900, 700);
    window.show();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("box") || mode == QLatin1String("error")) {
        const bool error = mode == QLatin1String("error");
        CUpdateMessageBox box(&window, error ? QStringLiteral("Sorry!") : QStringLiteral("All good!"),
                              error ? QStringLiteral("No update source is configured.")
                                    : QStringLiteral("Your version \nis up to date"),
                              !error);
        return box.exec();
    }
    if (mode == QLatin1String("noaddress")) {
        // A newer version offered without a download address.
        KestrelConnectionUpdateService service;
        AbstractAppUpdateReply* reply = service.createReply(&service);
        reply->setNewVersion(QStringLiteral("5.0.0.0"));
        return reply->exec(&window);
    }
    KestrelConnectionUpdateDialog dialog(&window);
    dialog.setReleaseNotes(QStringLiteral(
        "<h3>Lumetra 1.1</h3><ul><li>Lens corrections for more than a thousand lenses.</li>"
        "<li>Faster Stilla noise reduction on large raws.</li><li>DNG outputs open in more editors.</li></ul>"
        "<p>Read the <a href=\"https://example.invalid/notes\">full release notes</a>.</p>"));
    return dialog.exec();
}
