#pragma once

#include <QProxyStyle>
#include <QString>

namespace ORVO_Lumetrav1 {

/// The program's style: Fusion underneath (the same on every desktop), with
/// the few hints the program relies on.
class CustomAppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    CustomAppStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

/// Resource of the application icon, supplied by the application.
QString applicationIconResource();
/// Makes the application icon the icon of every window; false when the
/// resource is missing.
bool setupApplicationIcon();

/// The style-sheet text of a resource or file; the empty text (and a W log
/// line) when it cannot be read.
QString readQss(const QString& resource);

} // namespace ORVO_Lumetrav1
