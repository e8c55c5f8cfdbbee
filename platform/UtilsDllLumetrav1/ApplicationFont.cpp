/*
 * Chooses the application font for a language. The first load registers the resource fonts and
 * then the family aliases; each load picks Roboto or the desktop's general font, and only a change
 * of family reaches the application font and the signal.
 */
#include "UtilsDllLumetrav1/ApplicationFont.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>

namespace ORVO_Lumetrav1 {
namespace {
// Scripts the shipped Latin family does not cover keep the desktop's font.
bool needsSystemFont(uint language)
{
    switch (QLocale::Language(language)) {
    case QLocale::Chinese:
    case QLocale::Japanese:
    case QLocale::Korean:
    case QLocale::Arabic:
    case QLocale::Hebrew:
    case QLocale::Thai:
        return true;
    default:
        return false;
    }
}
} // namespace

ApplicationFont::ApplicationFont(QObject* parent) : QObject(parent) {}

void ApplicationFont::installFamilyAliases()
{
    const QString fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const struct
    {
        const char* alias;
        const char* family;
    } aliases[] = {{"RobotoRegular", "Roboto"},
                   {"Roboto-Regular", "Roboto"},
                   {"RobotoLight", "Roboto Light"},
                   {"RobotoMedium", "Roboto Medium"},
                   {"RobotoBold", "Roboto Medium"}};
    for (const auto& entry : aliases) {
        // insertSubstitutions() adds to an existing list, so a repeated call without this removal
        // could leave an outdated fallback ahead of the present one.
        QFont::removeSubstitutions(QLatin1String(entry.alias));
        QFont::insertSubstitutions(QLatin1String(entry.alias),
                                   {QLatin1String(entry.family), QStringLiteral("Roboto"), fallback});
    }
}

void ApplicationFont::loadAppFontsForLanguage(uint language)
{
    if (!m_resourcesLoaded) {
        QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")});
        while (it.hasNext())
            QFontDatabase::addApplicationFont(it.next());
        m_resourcesLoaded = true;
        installFamilyAliases();
    }
    QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // Without a registered Roboto family the desktop's font stays in use, even for Latin
    // languages.
    if (!needsSystemFont(language) && QFontDatabase().hasFamily(QStringLiteral("Roboto")))
        family = QStringLiteral("Roboto");
    // Switching between two languages with the same family stops here, so listeners are not made
    // to lay out again for nothing.
    if (family == m_family)
        return;
    m_family = family;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Changing a copy of the current font keeps its size and weight.
        QFont font = QGuiApplication::font();
        font.setFamily(family);
        QGuiApplication::setFont(font);
    }
    emit applicationFontChanged();
}

void ApplicationFont::onLanguageChanged(uint, uint newLanguage)
{
    loadAppFontsForLanguage(newLanguage);
}

} // namespace ORVO_Lumetrav1
