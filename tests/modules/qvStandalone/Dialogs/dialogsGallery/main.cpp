// Test-only gallery: shows one of the program's boxes and balloons with the
// application's style sheets, for looking at by eye (screenshots under Xvfb).
//   dialogsGallery warning | information | errors | help | options
#include "modules/qvStandalone/Dialogs/FramelessMessageBox.h"
#include "modules/qvStandalone/Help/HelpToolTip.h"
#include "modules/qvStandalone/Help/ToolTipAction.h"
#include "modules/qvStandalone/commonUiControls/ImageSaveErrorPopup.h"
#include "modules/qvStandalone/mainWindow/Dialogs/ImportConfig/ImportConfig.h"
#include "modules/qvStandalone/settingsManager/SettingsManager.h"

#include "support/ViewerLook.h"

#include <UtilsDllLumetrav1/IconViewer.h>

#include <QApplication>
#include <QHoverEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

// The first argument picks one of several scenes, each drawn over the same plain parent window,
// which lives on the stack until main returns. Message boxes and the options dialog run their own
// modal loop and pass its result back as the exit code, while the error list and the help balloon
// run the application's loop. Scenes that need a popup queue a timer before entering the loop,
// because the timer can only fire once events are being processed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LumTest::applyApplicationLook(app);

    // Index 0 is the program path, so the scene name is at 1. With no argument this yields
    // "warning"; a word that matches no branch falls through to the help balloon at the end.
    const QString what = app.arguments().value(1, QStringLiteral("warning"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Lumetra"));
    window.setGeometry(100, 80, 1100, 760);
    window.show();

    if (what == QLatin1String("warning") || what == QLatin1String("information")) {
        // Declared after window, so it is destroyed before its parent on return.
        std::unique_ptr<FramelessMessageBox> box;
        if (what == QLatin1String("warning")) {
            box.reset(FramelessMessageBox::createWarning(
                &window, QStringLiteral("Some files were not added"),
                QStringLiteral("These files are not supported RAW files and were not added:"), QString(),
                QStringLiteral("Only camera RAW and DNG files can be processed."), QString(),
                {QStringLiteral("IMG_0412.JPG"), QStringLiteral("notes.txt"), QStringLiteral("DSC_1180.TIF")},
                Qt::AlignCenter));
            FramelessMessageBox::Button ok;
            ok.text = QStringLiteral("OK");
            ok.objectName = QStringLiteral("pbOk");
            ok.receiver = box.get();
            // SLOT() stores the slot as text that is matched by name at run time, so a misspelt
            // name would still compile.
            ok.member = SLOT(accept());
            ok.role = FramelessMessageBoxButtonRole::OkRole;
            box->addButton(ok);
        } else {
            box.reset(FramelessMessageBox::createInformation(
                &window, QStringLiteral("Processing done!"), QStringLiteral("What do you want to do next?"),
                Qt::AlignRight, Qt::AlignHCenter | Qt::AlignTop));
            box->setMessageMargins(QMargins(31, 24, 31, 0));
            // Initialisers are matched by position, so each row must keep the order text, name,
            // role, group. The group ends up in the button's alignment field.
            const struct
            {
                const char* text;
                const char* name;
                FramelessMessageBoxButtonRole role;
                int group;
            } buttons[] = {
                {"Export to ...", "pbExportTo", FramelessMessageBoxButtonRole::ExportRole, 1},
                {"View results", "pbSeeResults", FramelessMessageBoxButtonRole::ViewResultsRole, 1},
                {"Go to Explorer", "pbGoToViewer", FramelessMessageBoxButtonRole::ShowInShellRole, 0},
                {"", "pbCloseDialog", FramelessMessageBoxButtonRole::CloseRole, 1}};
            for (const auto& b : buttons) {
                FramelessMessageBox::Button button;
                button.text = QString::fromLatin1(b.text);
                button.objectName = QString::fromLatin1(b.name);
                button.receiver = box.get();
                button.member = SLOT(accept());
                button.role = b.role;
                button.alignment = b.group;
                box->addButton(button);
            }
        }
        return box->exec();
    }
    if (what == QLatin1String("options")) {
        // 12 photos, Stilla chosen, its help balloon open.
        auto* dialog = new CImportConfig(QSharedPointer<ISettingsManager>(new CSettingsManager), 12, 288.0,
                                         Stilla, Orvo::kFileFormatJPEG, &window);
        // Queued before exec() blocks, so it fires inside the dialog's own loop.
        QTimer::singleShot(600, [dialog] {
            dialog->activateWindow();
            // A made-up hover stands in for a real mouse. sendEvent() delivers it at once and does
            // not take ownership, so a stack event is fine.
            QHoverEvent hover(QEvent::HoverMove, QPointF(5, 5), QPointF(4, 4));
            QApplication::sendEvent(dialog->part(QStringLiteral("estimatedTimeToolTip")), &hover);
        });
        return dialog->exec();
    }
    if (what == QLatin1String("errors")) {
        auto* link = new QLabel(QStringLiteral("3 errors"), &window);
        link->setGeometry(500, 700, 80, 20);
        link->show();
        // Must outlive the popup call, which receives its address; it does, since app.exec()
        // blocks in this scope. A missing or non-numeric N converts to 0 and adds nothing, while
        // "errors 3" adds DSC_1000 to DSC_1002, six entries in total.
        ErrorCollection errors;
        errors.add(ImageSaveResult::ProcessingError, QStringLiteral("DSC_0412.NEF"));
        errors.add(ImageSaveResult::ProcessingError, QStringLiteral("DSC_0413.NEF"));
        errors.add(ImageSaveResult::OutputFileExists, QStringLiteral("IMG_2231.CR2"));
        // "errors N" adds N more, for a list taller than the screen.
        for (int i = 0, more = app.arguments().value(2).toInt(); i < more; ++i)
            errors.add(ImageSaveResult::ProcessingError, QStringLiteral("DSC_%1.NEF").arg(1000 + i));
        // A zero delay postpones the popup until the loop starts, after the label has been shown.
        QTimer::singleShot(0, [link, &errors] { CImageSaveErrorPopup::showErrors(link, &errors, false); });
        return app.exec();
    }
    auto* icon = new ORVO_Lumetrav1::CIconViewer(&window);
    icon->setGeometry(540, 500, 22, 22);
    icon->show();
    // LUM_SOURCE_DIR is joined in at compile time, so the picture is read from the source tree and
    // is not found if that tree moves.
    const QString idle =
        QStringLiteral(LUM_SOURCE_DIR "/tests/modules/qvStandalone/Dialogs/dialogsGallery/question.svg");
    HelpToolTip help(icon, &window, new ToolTipRawAction, idle, idle);
    // Capturing window by reference is valid because main stays in app.exec() below. The point (5,
    // 5) lies inside the 22 by 22 icon.
    QTimer::singleShot(300, [&window, icon] {
        window.activateWindow();
        QHoverEvent hover(QEvent::HoverMove, QPointF(5, 5), QPointF(4, 4));
        QApplication::sendEvent(icon, &hover);
    });
    return app.exec();
}
