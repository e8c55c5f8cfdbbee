/*
 * Turns the result of an update check into at most one modal window and hands back what the user
 * chose. The window's signals set m_choice through the reply's slots while exec() blocks, and
 * execImpl returns that field afterwards.
 */
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateReply.h"

#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateService.h"
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateDialog.h"
#include "modules/qvStandalone/qvUpdate/UpdateMessageBox.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QVersionNumber>

namespace {
const char kSource[] = "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateReply";
}

KestrelConnectionUpdateReply::KestrelConnectionUpdateReply(AbstractAppUpdateService* service)
    : AbstractAppUpdateReply(service)
{
}

KestrelConnectionUpdateReply::~KestrelConnectionUpdateReply() = default;

int KestrelConnectionUpdateReply::execImpl(QWidget* parent)
{
    ORVO_ASSERT(parent, kSource, __LINE__, nullptr);
    // An error text plays no part here: with a version, an address and no skip, the dialog is
    // shown even if errorString() is set.
    if (!newVersion().isEmpty() && !isSkipped() && !downloadUrl().isEmpty()) {
        KestrelConnectionUpdateDialog dialog(parent);
        dialog.setReleaseNotes(releaseNotes());
        connect(&dialog, &KestrelConnectionUpdateDialog::startUpdate, this,
                &KestrelConnectionUpdateReply::onUpdate);
        connect(&dialog, &KestrelConnectionUpdateDialog::skip, this,
                &KestrelConnectionUpdateReply::onSkipVersion);
        connect(&dialog, &KestrelConnectionUpdateDialog::remindLater, this,
                &KestrelConnectionUpdateReply::onRemindLater);
        // Rejecting ends exec() without touching m_choice. Qt drops the connection when the dialog
        // leaves scope.
        connect(this, &KestrelConnectionUpdateReply::cancel, &dialog, &QDialog::reject);
        dialog.exec();
        return m_choice;
    }
    if (errorString().isEmpty() && isSkipped())
        return m_choice;
    // A newer version offered without an address to get it from is a broken
    // answer, not news that this version is current; this version named
    // again is.
    QString error = errorString();
    if (error.isEmpty() && !isSkipped() && service() &&
        QVersionNumber::fromString(newVersion()) > QVersionNumber::fromString(service()->version()))
        error = tr("Version %1 is out, but no download was offered for it.").arg(newVersion());
    const bool failed = !error.isEmpty();
    CUpdateMessageBox box(parent, failed ? tr("Sorry!") : tr("All good!"),
                          failed ? error : tr("Your version \nis up to date"), !failed);
    connect(this, &KestrelConnectionUpdateReply::cancel, &box, &QDialog::reject);
    box.exec();
    return m_choice;
}
