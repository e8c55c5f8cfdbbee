/*
 * Holds the outcome of one update check and, once shown, acts on what the user chose. The service
 * fills the fields through the setters; exec() then runs the derived class's execImpl() and either
 * opens the download address on the desktop or writes a skipped version back to the service. The
 * service is held through a guarded pointer, so it may be destroyed before the reply.
 */
#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateReply.h"

#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateService.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QDesktopServices>
#include <QUrl>

namespace {
const char kSource[] = "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateReply";
}

struct AbstractAppUpdateReply::Private
{
    QString releaseNotes;
    QString newVersion;
    QString errorString;
    QString downloadUrl;
    bool skipped = false;
    QPointer<AbstractAppUpdateService> service;
    bool forced = false;
    bool executing = false;
};

AbstractAppUpdateReply::AbstractAppUpdateReply(AbstractAppUpdateService* service)
    : d(std::make_unique<Private>())
{
    d->service = service;
}

AbstractAppUpdateReply::~AbstractAppUpdateReply() = default;

QString AbstractAppUpdateReply::releaseNotes() const
{
    return d->releaseNotes;
}
void AbstractAppUpdateReply::setReleaseNotes(const QString& notes)
{
    d->releaseNotes = notes;
}
QString AbstractAppUpdateReply::newVersion() const
{
    return d->newVersion;
}
void AbstractAppUpdateReply::setNewVersion(const QString& version)
{
    d->newVersion = version;
}
QString AbstractAppUpdateReply::errorString() const
{
    return d->errorString;
}
void AbstractAppUpdateReply::setErrorString(const QString& error)
{
    d->errorString = error;
}
QString AbstractAppUpdateReply::downloadUrl() const
{
    return d->downloadUrl;
}
void AbstractAppUpdateReply::setDownloadUrl(const QString& url)
{
    d->downloadUrl = url;
}
bool AbstractAppUpdateReply::isSkipped() const
{
    return d->skipped;
}
void AbstractAppUpdateReply::setSkipped(bool skipped)
{
    d->skipped = skipped;
}
bool AbstractAppUpdateReply::isForced() const
{
    return d->forced;
}
void AbstractAppUpdateReply::setForced(bool forced)
{
    d->forced = forced;
}
bool AbstractAppUpdateReply::isExecuting() const
{
    return d->executing;
}
AbstractAppUpdateService* AbstractAppUpdateReply::service() const
{
    return d->service;
}

bool AbstractAppUpdateReply::isOpenableUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

int AbstractAppUpdateReply::exec(QWidget* parent)
{
    ORVO_ASSERT_X_RETURN_VALUE(d->service, kSource, __LINE__, "Bug!!!",
                               "int AbstractAppUpdateReply::exec(QWidget*)", ChoiceNone);
    d->executing = true;
    const int choice = execImpl(parent);
    // Read again after execImpl(): a modal dialog runs an event loop, in which the service may
    // have been destroyed.
    AbstractAppUpdateService* service = d->service;
    switch (choice) {
    case ChoiceRemindLater:
        // An empty version clears an earlier skip, so the next automatic check does not mark its
        // reply as skipped.
        if (service)
            service->setSkippedVersion(QString());
        break;
    case ChoiceUpdate: {
        // Text without a scheme is accepted too: fromUserInput() puts http in front of a bare host
        // name.
        const QUrl url = QUrl::fromUserInput(d->downloadUrl);
        if (isOpenableUrl(url))
            QDesktopServices::openUrl(url);
        else
            ORVO_LOG('W',
                     "Update download address refused (not http or https): " << d->downloadUrl.left(200));
        break;
    }
    case ChoiceSkipVersion:
        if (service)
            service->setSkippedVersion(d->newVersion);
        break;
    // ChoiceNone and unknown values change nothing but are still returned to the caller.
    default:
        break;
    }
    d->executing = false;
    return choice;
}
