#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateReply.h"

#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateDialog.h"
#include "modules/qvStandalone/qvUpdate/UpdateMessageBox.h"

#include <UtilsDllLumetrav1/Assert.h>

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
    if (!newVersion().isEmpty() && !isSkipped() && !downloadUrl().isEmpty()) {
        KestrelConnectionUpdateDialog dialog(parent);
        dialog.setReleaseNotes(releaseNotes());
        connect(&dialog, &KestrelConnectionUpdateDialog::startUpdate, this,
                &KestrelConnectionUpdateReply::onUpdate);
        connect(&dialog, &KestrelConnectionUpdateDialog::skip, this,
                &KestrelConnectionUpdateReply::onSkipVersion);
        connect(&dialog, &KestrelConnectionUpdateDialog::remindLater, this,
                &KestrelConnectionUpdateReply::onRemindLater);
        connect(this, &KestrelConnectionUpdateReply::cancel, &dialog, &QDialog::reject);
        dialog.exec();
        return m_choice;
    }
    if (errorString().isEmpty() && isSkipped())
        return m_choice;
    const bool failed = !errorString().isEmpty();
    CUpdateMessageBox box(parent, failed ? tr("Sorry!") : tr("All good!"),
                          failed ? errorString() : tr("Your version \nis up to date"), !failed);
    connect(this, &KestrelConnectionUpdateReply::cancel, &box, &QDialog::reject);
    box.exec();
    return m_choice;
}
