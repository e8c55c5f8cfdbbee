#pragma once

#include <QString>

namespace ORVO_Lumetrav1 {

class CLanguageManager;

/// Addresses of the maker's web pages in the interface language. The site
/// is a setting ("RedirectionLinks/site"); the pages are paths under it with
/// the language as the first path element.
class CRedirectionLinks
{
public:
    enum orvoLinkType
    {
        HomePage = 0,
        PrivacyPolicy = 1,
        SupportPage = 2,
        OnlineUserGuide = 3,
        KeyboardShortcuts = 4,
        Licence = 5,
        ContactPage = 6,
        SampleRawFiles = 7
    };
    enum UrlEnding
    {
        NoEnding = 0,
        FromApplication = 1
    };

    static QString get(int kind, const CLanguageManager* languageManager);
    static QString appendUrlEnding(const QString& url, int ending);
    /// The support page on `topic` (a number the site knows).
    static QString getSupportPage(int topic, const CLanguageManager* languageManager);
    static QString getOnlineUserGuidePage(const CLanguageManager* languageManager);
    static QString getKeyboardShortcutsPage(const CLanguageManager* languageManager);
    /// The site all addresses start with.
    static QString site();
};

} // namespace ORVO_Lumetrav1
