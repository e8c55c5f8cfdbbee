/*
 * Runs update checks over SOAP and turns the answers into the ready signal. A forced check is one
 * request with release notes; an automatic one is a plain request that is waited for, followed by
 * a request with notes if the server answers with the update type "Auto". request() records the
 * mode, and onServerResponse() reads it back to decide what to emit. Both work on one transport
 * and one set of flags, so checkUpdate() starts nothing while a request is in flight.
 */
#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateService.h"

#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateReply.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Soap.h>
#include <UtilsDllLumetrav1/Wait.h>

#include <QNetworkReply>
#include <QTimer>

using ORVO_Lumetrav1::QtSoapHttpTransport;
using ORVO_Lumetrav1::QtSoapMessage;

namespace {
const char kSource[] = "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateService";
const QString kNoHostError = QStringLiteral("No update source is configured.");

// Built from the default host, not the configured one, so the SOAP names stay the same when
// another server is used.
QString serviceNamespace()
{
    return QStringLiteral("http://") + ORVO_Lumetrav1::defaultUpdateServiceHost() +
           QStringLiteral("/CheckForUpdates");
}
} // namespace

struct AbstractAppUpdateServicePrivate
{
    QtSoapHttpTransport transport;
    // Whether an answer with notes produces a reply. It starts as the force flag and is raised by
    // a "NoError" result in either step; request() does not reset it, so an update found by the
    // plain step carries over to the second one.
    bool replyWanted = false;
    bool busy = false;
    int mode = 0;
    bool forced = false;
    QString updateType;
    /// The configured host was empty: the answer is made locally.
    bool noHost = false;
};

AbstractAppUpdateService::AbstractAppUpdateService(QObject* parent)
    : QObject(parent), d(std::make_unique<AbstractAppUpdateServicePrivate>())
{
    // Registered by name so that ready can also be delivered through queued connections.
    qRegisterMetaType<AbstractAppUpdateReply*>("AbstractAppUpdateReply*");
    connect(&d->transport, &QtSoapHttpTransport::responseReady, this,
            &AbstractAppUpdateService::onServerResponse);
}

AbstractAppUpdateService::~AbstractAppUpdateService() = default;

QString AbstractAppUpdateService::path() const
{
    return QStringLiteral("/CheckForUpdates/WSCheckForUpdates.asmx");
}

int AbstractAppUpdateService::port() const
{
    return 0;
}

bool AbstractAppUpdateService::isBusy() const
{
    return d->busy;
}

QtSoapHttpTransport* AbstractAppUpdateService::transport() const
{
    return &d->transport;
}

void AbstractAppUpdateService::checkUpdate(bool force)
{
    // A forced check is dropped here too while an automatic one is waiting for its answer.
    if (d->busy)
        return;
    d->forced = force;
    d->replyWanted = force;
    if (force) {
        // Stored before the answer arrives, so a failed check also counts towards the interval.
        setLastCheckDate(QDateTime::currentDateTime());
        request(FindUpdateWithNotesRequest);
        return;
    }
    if (!isAutoCheck())
        return;
    // Without a host the automatic check ends silently and leaves the date alone; a forced one
    // goes on to request(), which answers with an error text.
    if (host().trimmed().isEmpty()) {
        ORVO_LOG('I', "Automatic update check skipped: no update host is configured");
        return;
    }
    const QDateTime last = lastCheckDate();
    // An invalid date means no check was recorded, and the check goes ahead. With an interval of 7
    // days and a last check on 1 March at 10:00, the next one runs from 8 March at 10:00.
    if (last.isValid() && QDateTime::currentDateTime() < last.addDays(checkIntervalDays()))
        return;
    setLastCheckDate(QDateTime::currentDateTime());
    // Tied to ready before the request goes out, so the answer cannot be missed. The wait relies
    // on onServerResponse() emitting ready(nullptr) for a plain request even when it fails or is
    // cancelled.
    ORVO_Lumetrav1::COperationCompletionWaiter waiter(this, SIGNAL(ready(AbstractAppUpdateReply*)), false);
    request(FindUpdateRequest);
    waiter.startWaiting();
    // request() cleared the type, so after a fault or a cancelled reply it is still empty and the
    // check ends here.
    if (d->updateType == QLatin1String("Auto"))
        request(FindUpdateWithNotesRequest);
}

void AbstractAppUpdateService::request(int mode)
{
    d->busy = true;
    d->mode = mode;
    d->updateType.clear();
    const QString configuredHost = host().trimmed();
    if (configuredHost.isEmpty()) {
        // Answered here, after the caller has returned, like a network answer.
        d->noHost = true;
        QTimer::singleShot(0, this, &AbstractAppUpdateService::onServerResponse);
        return;
    }
    d->noHost = false;
    QtSoapMessage message;
    d->transport.setHost(configuredHost, false, port());
    const QString ns = serviceNamespace();
    if (mode == FindUpdateRequest) {
        d->transport.setAction(ns + QStringLiteral("/FindUpdate"));
        message.setMethod(QStringLiteral("FindUpdate"), ns);
    } else if (mode == FindUpdateWithNotesRequest) {
        d->transport.setAction(ns + QStringLiteral("/FindUpdateWithNotes"));
        message.setMethod(QStringLiteral("FindUpdateWithNotes"), ns);
        message.addMethodArgument(QStringLiteral("locale"), QString(), locale());
    }
    message.addMethodArgument(QStringLiteral("product"), QString(), product());
    message.addMethodArgument(QStringLiteral("platform"), QString(), platform());
    message.addMethodArgument(QStringLiteral("version"), QString(), version());
    d->transport.submitRequest(message, path());
}

void AbstractAppUpdateService::onServerResponse()
{
    // Cleared before any signal goes out, so a slot connected to ready may start another check.
    d->busy = false;
    QString notes, address, newVersion, error, result;
    if (d->noHost) {
        error = kNoHostError;
        ORVO_LOG('I', "Update check: " << error);
    } else {
        QNetworkReply* networkReply = d->transport.networkReply();
        const QtSoapMessage& response = d->transport.getResponse();
        // A reply the network layer cancelled is dropped; a time-out leaves no
        // reply but a fault, which is reported like any other.
        if ((!networkReply && !response.isFault()) ||
            (networkReply && networkReply->error() == QNetworkReply::OperationCanceledError)) {
            if (d->mode == FindUpdateRequest)
                emit ready(nullptr); // ends the automatic check's wait
            return;
        }
        if (response.isFault()) {
            error = response.faultString();
            ORVO_LOG('D', QStringLiteral("Error: %1").arg(error));
        } else {
            const ORVO_Lumetrav1::QtSoapType& method = response.method();
            // The element present tells which of the two methods answered; the update type is read
            // from the plain one alone.
            if (method[QStringLiteral("FindUpdateWithNotesResult")].isValid()) {
                result = method[QStringLiteral("FindUpdateWithNotesResult")].toString();
            } else {
                ORVO_ASSERT(method[QStringLiteral("FindUpdateResult")].isValid(), kSource, __LINE__, nullptr);
                ORVO_ASSERT(method[QStringLiteral("updateType")].isValid(), kSource, __LINE__, nullptr);
                result = method[QStringLiteral("FindUpdateResult")].toString();
                d->updateType = method[QStringLiteral("updateType")].toString();
            }
            // With any other result the version, address and notes stay empty, and no error text
            // is set.
            if (result == QLatin1String("NoError")) {
                d->replyWanted = true;
                newVersion = method[QStringLiteral("newVersion")].toString();
                address = method[QStringLiteral("downloadURL")].toString();
                // The notes travel as Base64 over UTF-8 text: "SGk=" becomes "Hi".
                const QString encoded = method[QStringLiteral("releaseNotesB64")].toString();
                if (!encoded.isEmpty())
                    notes = QString::fromUtf8(QByteArray::fromBase64(encoded.toLatin1()));
            }
        }
    }
    // The plain step hands out no reply; what it learned stays in updateType and replyWanted for
    // the second step.
    if (d->mode == FindUpdateRequest) {
        emit ready(nullptr);
        return;
    }
    if (d->mode != FindUpdateWithNotesRequest)
        return;
    setLastCheckDate(QDateTime::currentDateTime());
    if (!d->replyWanted)
        return;
    AbstractAppUpdateReply* reply = createReply(this);
    reply->setReleaseNotes(notes);
    reply->setNewVersion(newVersion);
    reply->setDownloadUrl(address);
    reply->setErrorString(error);
    reply->setForced(d->forced);
    // With "2.1" stored as skipped, an automatic check that offers "2.1" gives a skipped reply and
    // one that offers "2.2" does not. A forced check is never marked. The test for empty keeps an
    // error answer, which has no version, from matching an unset skip.
    reply->setSkipped(!d->forced && !skippedVersion().isEmpty() && skippedVersion() == newVersion);
    emit ready(reply);
}
