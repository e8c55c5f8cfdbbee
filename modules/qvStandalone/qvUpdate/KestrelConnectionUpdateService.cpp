/*
 * Supplies the update check with this program's version, locale and host, and keeps the user's
 * check settings between runs. Each setting is read or written through a CSettings made on the
 * spot, so no copy held here can go stale.
 */
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateService.h"

#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateReply.h"

#include <UtilsDllLumetrav1/LanguageManager.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QLocale>

using ORVO_Lumetrav1::CSettings;

KestrelConnectionUpdateService::KestrelConnectionUpdateService(QObject* parent)
    : AbstractAppUpdateService(parent), m_version(QStringLiteral("1.0.12.208"))
{
}

bool KestrelConnectionUpdateService::isAutoCheck() const
{
    // Automatic checking counts as on until a value has been stored.
    return CSettings().value(QStringLiteral("isAutoCheck"), true).toBool();
}

void KestrelConnectionUpdateService::setAutoCheck(bool autoCheck)
{
    CSettings().setValue(QStringLiteral("isAutoCheck"), autoCheck);
}

void KestrelConnectionUpdateService::setLastCheckDate(const QDateTime& date)
{
    // ISO text without milliseconds, so a date read back may be slightly earlier than the one
    // passed in; lastCheckDate() must parse the same format.
    CSettings().setValue(QStringLiteral("lastCheckDate"), date.toString(Qt::ISODate));
}

QDateTime KestrelConnectionUpdateService::lastCheckDate() const
{
    // With nothing stored, the empty text parses to an invalid QDateTime.
    return QDateTime::fromString(CSettings().value(QStringLiteral("lastCheckDate")).toString(), Qt::ISODate);
}

QString KestrelConnectionUpdateService::skippedVersion() const
{
    return CSettings().value(QStringLiteral("skippedVersion"), QString()).toString();
}

void KestrelConnectionUpdateService::setSkippedVersion(const QString& version)
{
    CSettings().setValue(QStringLiteral("skippedVersion"), version);
}

QString KestrelConnectionUpdateService::localeFor(const QString& languageAbbreviation)
{
    QString locale = QStringLiteral("en");
    if (!languageAbbreviation.isEmpty())
        locale = languageAbbreviation;
    // Japanese goes out as "jp" instead of its ISO code, whatever the case of the input; "de"
    // passes through unchanged.
    if (locale.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0)
        locale = QStringLiteral("jp");
    return locale;
}

QString KestrelConnectionUpdateService::locale() const
{
    const uint language = Singleton<ORVO_Lumetrav1::CLanguageManager>::instance()->currentLanguage();
    // QLocale names look like "ja_JP", and the part before the underscore gives "ja", which
    // localeFor() turns into "jp". Language 0 yields an empty abbreviation and so "en".
    const QString abbreviation =
        language ? QLocale(QLocale::Language(language)).name().section(QLatin1Char('_'), 0, 0) : QString();
    return localeFor(abbreviation);
}

AbstractAppUpdateReply* KestrelConnectionUpdateService::createReply(AbstractAppUpdateService* service)
{
    return new KestrelConnectionUpdateReply(service);
}

QString KestrelConnectionUpdateService::host() const
{
    // Trimming makes a value of nothing but spaces the same as a missing key.
    return CSettings::getStringFromPreferencesFile(QStringLiteral("CheckForUpdate/HostName"), QString())
        .trimmed();
}
