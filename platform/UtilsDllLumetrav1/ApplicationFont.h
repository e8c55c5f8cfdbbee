#pragma once

#include <QObject>
#include <QString>

namespace ORVO_Lumetrav1 {

/// The program's font family for the interface language: loads the fonts
/// shipped in the resources (":/fonts/") and makes the family that suits the
/// language the application font.
class ApplicationFont : public QObject
{
    Q_OBJECT
public:
    explicit ApplicationFont(QObject* parent = nullptr);

    /// Picks and installs the family for `language` (a QLocale::Language);
    /// emits applicationFontChanged() when the family changes.
    void loadAppFontsForLanguage(uint language);
    QString family() const { return m_family; }
    /// Makes the style sheets' family names "RobotoRegular", "RobotoLight"
    /// and "RobotoBold" find the installed Roboto faces ("Roboto", "Roboto
    /// Light" and, as no family names the bold face alone, "Roboto Medium").
    static void installFamilyAliases();

public slots:
    void onLanguageChanged(uint oldLanguage, uint newLanguage);

signals:
    void applicationFontChanged();

private:
    QString m_family;
    bool m_resourcesLoaded = false;
};

} // namespace ORVO_Lumetrav1
