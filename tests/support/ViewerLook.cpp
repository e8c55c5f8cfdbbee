/*
 * Dresses a QApplication in the program's style, fonts and style sheets; the sheets are read from
 * the source tree at run time, so it must still be there.
 */
#include "support/ViewerLook.h"

#include <UtilsDllLumetrav1/AppStyle.h>
#include <UtilsDllLumetrav1/ApplicationFont.h>

#include <QApplication>
#include <QDir>
#include <QLocale>

namespace LumTest {

void applyApplicationLook(QApplication& app)
{
    QApplication::setStyle(new ORVO_Lumetrav1::CustomAppStyle);
    ORVO_Lumetrav1::ApplicationFont fonts;
    fonts.loadAppFontsForLanguage(QLocale::English);
    ORVO_Lumetrav1::ApplicationFont::installFamilyAliases();
    app.setStyleSheet(applicationStyleSheet());
}

QString applicationStyleSheet()
{
    QString sheets;
    const QDir qss(QStringLiteral(LUM_SOURCE_DIR "/modules/qvStandalone/resources/qss"));
    // QDir sorts by name unless told otherwise, which fixes which sheet's rules come last.
    for (const QString& name : qss.entryList({QStringLiteral("*.qss")}))
        sheets += ORVO_Lumetrav1::readQss(qss.filePath(name));
    return sheets;
}

} // namespace LumTest
