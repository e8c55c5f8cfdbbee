#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class AbstractAppUpdateReply;
struct AbstractAppUpdateServicePrivate;

namespace ORVO_Lumetrav1 {
class QtSoapHttpTransport;
}

/// Asks the update service over SOAP whether a newer version of the program
/// exists: on its own at most once per check interval, or whenever the user
/// asks. The answer comes as `ready`: null after a plain check; after a check
/// with release notes, a reply when the user asked or an update was found,
/// and no signal at all otherwise. A derived class supplies the product, the
/// version, the host and the stored settings.
class AbstractAppUpdateService : public QObject
{
    Q_OBJECT
public:
    enum RequestMode
    {
        FindUpdateRequest = 0,
        FindUpdateWithNotesRequest = 1,
    };

    explicit AbstractAppUpdateService(QObject* parent = nullptr);
    ~AbstractAppUpdateService() override;

    virtual bool isAutoCheck() const = 0;
    virtual void setAutoCheck(bool autoCheck) = 0;
    virtual void request(int mode);
    virtual QString product() const = 0;
    virtual QString version() const = 0;
    virtual void setLastCheckDate(const QDateTime& date) = 0;
    virtual QDateTime lastCheckDate() const = 0;
    virtual int checkIntervalDays() const = 0;
    virtual QString skippedVersion() const = 0;
    virtual void setSkippedVersion(const QString& version) = 0;
    virtual QString locale() const = 0;
    virtual AbstractAppUpdateReply* createReply(AbstractAppUpdateService* service) = 0;
    /// Host of the update service; empty when none is configured.
    virtual QString host() const = 0;
    virtual QString path() const;
    virtual int port() const;
    virtual QString platform() const = 0;

    /// A request is in flight.
    bool isBusy() const;
    /// The transport (tests shorten its time-out).
    ORVO_Lumetrav1::QtSoapHttpTransport* transport() const;

signals:
    void ready(AbstractAppUpdateReply* reply);

public slots:
    void checkUpdate(bool force);
    void onServerResponse();

private:
    std::unique_ptr<AbstractAppUpdateServicePrivate> d;
};
