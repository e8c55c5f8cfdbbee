/*
 * Gives the program a fixed look: a proxy over Qt's Fusion style that overrides three hints, and
 * helpers that install the window icon and load style-sheet text. The helpers write a W log line
 * on failure and report it as false or empty text.
 */
#include "UtilsDllLumetrav1/AppStyle.h"

#include "UtilsDllLumetrav1/Log.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStyleFactory>

namespace ORVO_Lumetrav1 {

// The proxy takes ownership of the Fusion style passed to it, so nothing here deletes it.
CustomAppStyle::CustomAppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int CustomAppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_UnderlineShortcut:
        return 0; // mnemonics are shown only while Alt is held
    case SH_ToolTip_WakeUpDelay:
        return 500;
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0; // the desktop theme's button pictures do not fit the program's look
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QString applicationIconResource()
{
    return QStringLiteral(":/icons/application.svg");
}

bool setupApplicationIcon()
{
    // Checked first because QIcon accepts a path that does not exist without reporting an error.
    if (!QFile::exists(applicationIconResource())) {
        ORVO_LOG('W', "Application icon is missing: " << applicationIconResource());
        return false;
    }
    QApplication::setWindowIcon(QIcon(applicationIconResource()));
    return true;
}

QString readQss(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ORVO_LOG('W', "Cannot read style sheet " << resource);
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace ORVO_Lumetrav1
