#pragma once

#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateService.h"

/// The program's update service: product, version, locale, host and the
/// stored check settings. The host is the preferences-file key
/// "CheckForUpdate/HostName"; without it the automatic check does nothing and
/// a check the user asks for says that no update source is configured.
class KestrelConnectionUpdateService : public AbstractAppUpdateService
{
    Q_OBJECT
public:
    explicit KestrelConnectionUpdateService(QObject* parent = nullptr);

    bool isAutoCheck() const override;
    void setAutoCheck(bool autoCheck) override;
    QString product() const override { return QStringLiteral("lumetrav1"); }
    QString version() const override { return m_version; }
    void setLastCheckDate(const QDateTime& date) override;
    QDateTime lastCheckDate() const override;
    int checkIntervalDays() const override { return 1; }
    QString skippedVersion() const override;
    void setSkippedVersion(const QString& version) override;
    QString locale() const override;
    AbstractAppUpdateReply* createReply(AbstractAppUpdateService* service) override;
    QString host() const override;
    QString platform() const override { return QStringLiteral("Win"); }

    /// The locale text sent for a language abbreviation.
    static QString localeFor(const QString& languageAbbreviation);

private:
    QString m_version;
};
