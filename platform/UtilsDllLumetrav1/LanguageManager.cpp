#include "UtilsDllLumetrav1/LanguageManager.h"

#include "UtilsDllLumetrav1/Log.h"
#include "UtilsDllLumetrav1/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ORVO_Lumetrav1 {
namespace {
const QString kLanguageKey = QStringLiteral("Language");
const QString kTranslationsFolder = QStringLiteral(":/translations");

QString translationFile(uint language)
{
    return kTranslationsFolder + QStringLiteral("/Lumetrav1_") +
           QLocale(QLocale::Language(language)).name().section(QLatin1Char('_'), 0, 0) +
           QStringLiteral(".qm");
}
} // namespace

CLanguageManager::CLanguageManager() = default;

uint CLanguageManager::languageIdOf(uint language)
{
    switch (QLocale::Language(language)) {
    case QLocale::English:
        return 1033;
    case QLocale::French:
        return 1036;
    case QLocale::German:
        return 1031;
    case QLocale::Italian:
        return 1040;
    case QLocale::Spanish:
        return 3082;
    case QLocale::Portuguese:
        return 1046;
    case QLocale::Dutch:
        return 1043;
    case QLocale::Russian:
        return 1049;
    case QLocale::Japanese:
        return 1041;
    case QLocale::Korean:
        return 1042;
    case QLocale::Chinese:
        return 2052;
    default:
        return 0;
    }
}

CLanguageManager::~CLanguageManager()
{
    delete m_appTranslator.data();
    delete m_qtTranslator.data();
}

bool CLanguageManager::hasTranslation(uint language) const
{
    return language == QLocale::English || QFileInfo::exists(translationFile(language));
}

QList<uint> CLanguageManager::availableLanguages() const
{
    QList<uint> languages{uint(QLocale::English)};
    const QStringList files = QDir(kTranslationsFolder).entryList({QStringLiteral("Lumetrav1_*.qm")});
    for (const QString& file : files) {
        const QString code = file.mid(10).section(QLatin1Char('.'), 0, 0);
        const uint language = uint(QLocale(code).language());
        if (language != QLocale::C && !languages.contains(language))
            languages.append(language);
    }
    return languages;
}

void CLanguageManager::loadLanguageForApp(uint language)
{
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
    emit languageAboutToBeChanged(old, language);
    install(language);
    CSettings().setValue(kLanguageKey, language);
    emit languageChanged(language);
}

void CLanguageManager::install(uint language)
{
    delete m_appTranslator.data();
    delete m_qtTranslator.data();
    m_current = language;
    QLocale::setDefault(QLocale(QLocale::Language(language)));
    if (language == QLocale::English)
        return; // the program's texts are English
    auto* app = new QTranslator(this);
    if (app->load(translationFile(language)))
        QCoreApplication::installTranslator(app);
    m_appTranslator = app;
    auto* qt = new QTranslator(this);
    if (qt->load(QLocale(QLocale::Language(language)), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    m_qtTranslator = qt;
    ORVO_LOG('I', "Interface language: " << QLocale::languageToString(QLocale::Language(language)));
}

} // namespace ORVO_Lumetrav1
