#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemModel;
class QStandardItemModel;
class QTranslator;

namespace ORVO_Lumetrav1 {

/// The interface language of the program, reached as
/// Singleton<CLanguageManager>::instance(). Languages are QLocale::Language
/// values; the choice is kept in the settings store.
class CLanguageManager : public QObject
{
    Q_OBJECT
public:
    CLanguageManager();
    ~CLanguageManager() override;

    /// Loads the translations of the program for `language`; 0 takes the
    /// stored choice, else the system's language. Falls back to English when
    /// no translation exists. Installs them into the current application.
    void loadLanguageForApp(uint language);
    /// Switches to `language`: languageAboutToBeChanged, the load, then
    /// languageChanged. Nothing happens when it is already current.
    void setLanguage(uint language);
    uint currentLanguage() const { return m_current; }
    /// The Windows language id (LCID) of the current language, as the
    /// program's texts and settings speak of languages: 1033 English,
    /// 2052 Chinese (simplified), 1041 Japanese ...; 0 when none is known.
    uint currentLanguageId() const { return languageIdOf(m_current); }
    static uint languageIdOf(uint language);
    /// Languages a translation ships for, English first.
    QList<uint> availableLanguages() const;

    /// The languages offered to the user, one row each in the order of
    /// availableLanguages(): the language's own name, the language value as
    /// Qt::UserRole data. Owned by the manager.
    QAbstractItemModel* model();
    /// The model's row of the current language (of English before any load).
    int currentLanguageIndex() const;
    /// Switches to the language of the model's `row`; false when the row does
    /// not exist or the language could not be made current.
    bool changeLanguage(int row);
    /// Two-letter code of the current language ("en").
    QString currentLanguageAbbrv() const;
    /// Two-letter code of the language stored in the settings, else of the
    /// current one.
    QString settingsAbbrv() const;
    /// Two-letter code of a Windows language id (1033 gives "en"); empty for
    /// an unknown id.
    static QString stringFromCodeLanguage(uint languageId);

signals:
    void languageAboutToBeChanged(uint oldLanguage, uint newLanguage);
    void languageChanged(uint language);

private:
    bool hasTranslation(uint language) const;
    void install(uint language);

    uint m_current = 0;
    QPointer<QTranslator> m_appTranslator;
    QPointer<QTranslator> m_qtTranslator;
    QStandardItemModel* m_model = nullptr;
};

} // namespace ORVO_Lumetrav1
