#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AbstractAppUpdateService;
class QUrl;
class QWidget;

/// The result of one application update check: the offered version, its
/// download address, its release notes or an error text. Created without a
/// parent; whoever receives it owns it, shows it with exec() and deletes it.
class AbstractAppUpdateReply : public QObject
{
    Q_OBJECT
public:
    enum UserChoice
    {
        ChoiceNone = 0,
        ChoiceRemindLater = 1,
        ChoiceUpdate = 2,
        ChoiceSkipVersion = 3,
    };

    explicit AbstractAppUpdateReply(AbstractAppUpdateService* service);
    ~AbstractAppUpdateReply() override;

    QString releaseNotes() const;
    void setReleaseNotes(const QString& notes);
    QString newVersion() const;
    void setNewVersion(const QString& version);
    QString errorString() const;
    void setErrorString(const QString& error);
    QString downloadUrl() const;
    void setDownloadUrl(const QString& url);
    bool isSkipped() const;
    void setSkipped(bool skipped);
    /// The user asked for the check.
    bool isForced() const;
    void setForced(bool forced);
    /// exec() is running.
    bool isExecuting() const;
    AbstractAppUpdateService* service() const;

    /// Shows the reply (execImpl) and applies the user's choice; returns it.
    int exec(QWidget* parent);

    /// Addresses the program opens from update texts: http and https with a host.
    static bool isOpenableUrl(const QUrl& url);

protected:
    /// Shows the reply modally and returns a UserChoice.
    virtual int execImpl(QWidget* parent) = 0;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
