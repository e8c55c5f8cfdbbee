/*
 * Picks the interface language, installs its translators and remembers the user's choice.
 * loadLanguageForApp settles the language without signals and without writing the setting;
 * setLanguage, also reached through changeLanguage, emits signals around the switch and stores it.
 * Both end in install, which replaces the translators and the default locale. Languages are
 * QLocale::Language numbers, with m_current at 0 until the first install. Rows of the model and of
 * changeLanguage both follow the order of availableLanguages.
 */
#include "UtilsDllLumetrav1/LanguageManager.h"

#include "UtilsDllLumetrav1/Log.h"
#include "UtilsDllLumetrav1/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardItemModel>
#include <QTranslator>

namespace ORVO_Lumetrav1 {
namespace {
const QString kLanguageKey = QStringLiteral("Language");
const QString kTranslationsFolder = QStringLiteral(":/translations");

// Keeps the part of the locale name before the underscore: German is "de_DE", so this gives "de"
// and translationFile gives ":/translations/Lumetrav1_de.qm".
QString abbreviation(uint language)
{
    return QLocale(QLocale::Language(language)).name().section(QLatin1Char('_'), 0, 0);
}

QString translationFile(uint language)
{
    return kTranslationsFolder + QStringLiteral("/Lumetrav1_") + abbreviation(language) +
           QStringLiteral(".qm");
}

// Windows language ids of the languages the program may speak.
const QList<QPair<uint, QLocale::Language>>& languageIds()
{
    static const QList<QPair<uint, QLocale::Language>> ids{
        {1033, QLocale::English}, {1036, QLocale::French},  {1031, QLocale::German},
        {1040, QLocale::Italian}, {3082, QLocale::Spanish}, {1046, QLocale::Portuguese},
        {1043, QLocale::Dutch},   {1049, QLocale::Russian}, {1041, QLocale::Japanese},
        {1042, QLocale::Korean},  {2052, QLocale::Chinese}};
    return ids;
}
} // namespace

CLanguageManager::CLanguageManager() = default;

// The id table is separate from the shipped translations: a language that has a file but no entry
// here can be selected, yet its id is 0.
uint CLanguageManager::languageIdOf(uint language)
{
    for (const auto& id : languageIds()) {
        if (uint(id.second) == language)
            return id.first;
    }
    return 0;
}

QString CLanguageManager::stringFromCodeLanguage(uint languageId)
{
    for (const auto& id : languageIds()) {
        if (id.first == languageId)
            return abbreviation(id.second);
    }
    return QString();
}

CLanguageManager::~CLanguageManager()
{
    delete m_appTranslator.data();
    delete m_qtTranslator.data();
}

bool CLanguageManager::hasTranslation(uint language) const
{
    // English needs no file, since the texts in the code are English already.
    return language == QLocale::English || QFileInfo::exists(translationFile(language));
}

QList<uint> CLanguageManager::availableLanguages() const
{
    QList<uint> languages{uint(QLocale::English)};
    const QStringList files = QDir(kTranslationsFolder).entryList({QStringLiteral("Lumetrav1_*.qm")});
    for (const QString& file : files) {
        // The prefix "Lumetrav1_" is 10 characters long, so "Lumetrav1_de.qm" leaves "de".
        const QString code = file.mid(10).section(QLatin1Char('.'), 0, 0);
        const uint language = uint(QLocale(code).language());
        // A code QLocale does not know comes back as the C locale and is dropped; a second file
        // for a listed language, English included, adds no row.
        if (language != QLocale::C && !languages.contains(language))
            languages.append(language);
    }
    return languages;
}

QAbstractItemModel* CLanguageManager::model()
{
    // Built on the first call and then reused; as a child of the manager it is destroyed with it.
    if (m_model)
        return m_model;
    m_model = new QStandardItemModel(this);
    const QList<uint> languages = availableLanguages();
    for (uint language : languages) {
        // English by its plain name, not a country's variant ("American English").
        QString name = language == QLocale::English
                           ? QStringLiteral("English")
                           : QLocale(QLocale::Language(language)).nativeLanguageName();
        // Some languages write their own name in lower case, so "français" is shown as "Français".
        // The check guards at(0) against an empty name.
        if (!name.isEmpty())
            name[0] = name.at(0).toUpper();
        auto* item = new QStandardItem(name);
        item->setData(language, Qt::UserRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    return m_model;
}

int CLanguageManager::currentLanguageIndex() const
{
    const int row = availableLanguages().indexOf(m_current ? m_current : uint(QLocale::English));
    return row < 0 ? 0 : row;
}

bool CLanguageManager::changeLanguage(int row)
{
    const QList<uint> languages = availableLanguages();
    if (row < 0 || row >= languages.size())
        return false;
    setLanguage(languages.at(row));
    // setLanguage reports nothing, so success is read from m_current. The row of the current
    // language gives true as well, though no signal is sent.
    return m_current == languages.at(row);
}

QString CLanguageManager::currentLanguageAbbrv() const
{
    return abbreviation(m_current ? m_current : uint(QLocale::English));
}

QString CLanguageManager::settingsAbbrv() const
{
    const uint stored = CSettings().value(kLanguageKey, 0u).toUInt();
    return stored ? abbreviation(stored) : currentLanguageAbbrv();
}

void CLanguageManager::loadLanguageForApp(uint language)
{
    // Tried in turn: the argument, the stored choice, the system's language, then English. With
    // nothing stored and a system language that has no file, English is installed, and the
    // settings keep no trace of that fallback.
    if (language == 0)
        language = CSettings().value(kLanguageKey, 0u).toUInt();
    if (language == 0)
        language = uint(QLocale::system().language());
    if (!hasTranslation(language))
        language = QLocale::English;
    install(language);
}

void CLanguageManager::setLanguage(uint language)
{
    if (!hasTranslation(language) || language == m_current)
        return;
    const uint old = m_current;
    // Sent while the old translators are still in place; languageChanged follows once the new ones
    // are installed and the choice is stored, so its listeners can fetch new texts.
    emit languageAboutToBeChanged(old, language);
    install(language);
    CSettings().setValue(kLanguageKey, language);
    emit languageChanged(language);
}

void CLanguageManager::install(uint language)
{
    // A QTranslator removes itself from the application when destroyed, so no old texts linger.
    // The QPointers become null with it, which lets the English case return early without leaving
    // dangling pointers.
    delete m_appTranslator.data();
    delete m_qtTranslator.data();
    m_current = language;
    // Comes before the early return so that English also resets the default locale.
    QLocale::setDefault(QLocale(QLocale::Language(language)));
    if (language == QLocale::English)
        return; // the program's texts are English
    auto* app = new QTranslator(this);
    if (app->load(translationFile(language)))
        QCoreApplication::installTranslator(app);
    else
        ORVO_LOG('W', "Cannot load the translation " << translationFile(language)
                                                     << "; the interface stays in English");
    m_appTranslator = app;
    // Qt's own texts, such as standard button labels, come from its separate qtbase catalogue. If
    // that does not load, they stay untranslated and nothing is logged.
    auto* qt = new QTranslator(this);
    if (qt->load(QLocale(QLocale::Language(language)), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    m_qtTranslator = qt;
    ORVO_LOG('I', "Interface language: " << QLocale::languageToString(QLocale::Language(language)));
}

} // namespace ORVO_Lumetrav1
