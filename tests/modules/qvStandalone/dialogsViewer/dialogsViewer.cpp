// Shows one of the program's dialogs over a dark stand-in window, styled the
// way the application styles them, for looking at by eye:
//   dialogsViewer preferences|about|licence|onboarding [page]
#include "modules/qvStandalone/aboutDlg/AboutDlg.h"
#include "modules/qvStandalone/licenseAgreement/licenseAgreement.h"
#include "modules/qvStandalone/onboarding/OnboardingDialog.h"
#include "modules/qvStandalone/preferences/Preferences.h"
#include "modules/qvStandalone/settingsManager/SettingsManager.h"

#include <UtilsDllLumetrav1/AppStyle.h>

#include <QApplication>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Resources in a static library are not registered by themselves. This has to happen before
    // the first ":/" path is read below.
    Q_INIT_RESOURCE(qvStandalone);
    QApplication::setStyle(new ORVO_Lumetrav1::CustomAppStyle);
    // The sheets are joined in list order. Between rules of equal weight the later one wins, so
    // reordering the list can change the look.
    QString sheets;
    for (const char* sheet :
         {":/qss/custom.qss", ":/qss/dialogs.qss", ":/qss/menu.qss", ":/qss/message_box.qss", ":/qss/win.qss",
          ":/qss/preferences.qss", ":/qss/aboutDlg.qss", ":/qss/onboarding.qss"})
        sheets += ORVO_Lumetrav1::readQss(QLatin1String(sheet));
    app.setStyleSheet(sheets);

    QWidget window;
    window.setObjectName(QStringLiteral("viewerWindow"));
    // The selector names this window alone, so the dialogs opened on it do not take over its
    // background.
    window.setStyleSheet(QStringLiteral("#viewerWindow { background: #1e1f22; }"));
    auto* stack = new QStackedWidget(&window);
    stack->setObjectName(QStringLiteral("swFileModeStackedWidget"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(stack);
    window.resize(1400, 900);
    window.show();

    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("preferences");
    if (mode == QLatin1String("about")) {
        CAboutDlg dialog(&window);
        return dialog.exec();
    }
    if (mode == QLatin1String("licence")) {
        // The folder is declared before the dialog and so outlives it; the copied licence stays
        // readable until exec() has returned.
        QTemporaryDir dir;
        QFile::copy(QStringLiteral(":/eula/Eula-EN.html"), dir.filePath(QStringLiteral("Eula-EN.html")));
        LicenseAgreement dialog(dir.filePath(QStringLiteral("Eula-EN.html")), &window);
        return dialog.exec();
    }
    if (mode == QLatin1String("onboarding")) {
        OnboardingDialog dialog(&window);
        // The queued calls wait for the event loop that exec() starts, so page 2 means two steps
        // forward once the dialog runs. Text that is not a number counts as 0 and stays on the
        // first page.
        for (int page = argc > 2 ? QByteArray(argv[2]).toInt() : 0; page > 0; --page)
            QMetaObject::invokeMethod(&dialog, "nextPage", Qt::QueuedConnection);
        return dialog.exec();
    }
    // Any other mode, a misspelt one included, ends up here.
    auto* dialog = new CPreferencesDlg(QSharedPointer<ISettingsManager>(new CSettingsManager), &window);
    return dialog->exec();
}
