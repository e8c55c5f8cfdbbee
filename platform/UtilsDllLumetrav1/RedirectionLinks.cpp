/*
 * Composes web addresses as site, language code and page path. get() picks the path for a link
 * kind and page() joins the three parts; the named getters go through get(), so a changed path
 * reaches them too. appendUrlEnding() stands apart and works on a finished address.
 */
#include "UtilsDllLumetrav1/RedirectionLinks.h"

#include "UtilsDllLumetrav1/LanguageManager.h"
#include "UtilsDllLumetrav1/Settings.h"

#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

namespace ORVO_Lumetrav1 {
namespace {
// A null manager and language 0 both fall back to English. The locale name is cut at the
// underscore, so "de_DE" gives "de"; the "C" locale has no language code and becomes "en".
QString languageCode(const CLanguageManager* manager)
{
    const uint language = manager ? manager->currentLanguage() : uint(QLocale::English);
    const QString code = QLocale(QLocale::Language(language ? language : uint(QLocale::English)))
                             .name()
                             .section(QLatin1Char('_'), 0, 0);
    return code.isEmpty() || code == QLatin1String("C") ? QStringLiteral("en") : code;
}

QString page(const QString& path, const CLanguageManager* manager)
{
    return CRedirectionLinks::site() + QLatin1Char('/') + languageCode(manager) + QLatin1Char('/') + path;
}
} // namespace

QString CRedirectionLinks::site()
{
    QString site =
        CSettings()
            .value(QStringLiteral("RedirectionLinks/site"), QStringLiteral("https://www.orvo.example"))
            .toString();
    // page() puts its own slash after the site, so trailing ones in the setting would double it.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QString CRedirectionLinks::get(int kind, const CLanguageManager* languageManager)
{
    switch (kind) {
    case HomePage:
        return page(QStringLiteral("lumetra"), languageManager);
    case PrivacyPolicy:
        return page(QStringLiteral("privacy"), languageManager);
    case SupportPage:
        return page(QStringLiteral("support"), languageManager);
    case OnlineUserGuide:
        return page(QStringLiteral("lumetra/guide"), languageManager);
    case KeyboardShortcuts:
        return page(QStringLiteral("lumetra/guide/shortcuts"), languageManager);
    case Licence:
        return page(QStringLiteral("lumetra/licence"), languageManager);
    case ContactPage:
        return page(QStringLiteral("contact"), languageManager);
    case SampleRawFiles:
        return page(QStringLiteral("lumetra/sample-raw-files"), languageManager);
    // An unknown kind leads to the language's root: the path is empty and the address ends in
    // "/en/", for example.
    default:
        return page(QString(), languageManager);
    }
}

QString CRedirectionLinks::appendUrlEnding(const QString& url, int ending)
{
    if (ending != FromApplication)
        return url;
    // The query is read from the address first, so items already there are kept: "?a=1" becomes
    // "?a=1&from=app".
    QUrl result(url);
    QUrlQuery query(result);
    query.addQueryItem(QStringLiteral("from"), QStringLiteral("app"));
    result.setQuery(query);
    return result.toString();
}

QString CRedirectionLinks::getSupportPage(int topic, const CLanguageManager* languageManager)
{
    // Topic 12 in English ends in "/en/support/topic-12".
    return get(SupportPage, languageManager) + QStringLiteral("/topic-%1").arg(topic);
}

QString CRedirectionLinks::getOnlineUserGuidePage(const CLanguageManager* languageManager)
{
    return get(OnlineUserGuide, languageManager);
}

QString CRedirectionLinks::getKeyboardShortcutsPage(const CLanguageManager* languageManager)
{
    return get(KeyboardShortcuts, languageManager);
}

} // namespace ORVO_Lumetrav1
