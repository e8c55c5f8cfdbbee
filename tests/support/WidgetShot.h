#pragma once

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTextDocument>
#include <QWidget>

namespace LumTest {

/// What the widget shows, one pixel per unit of its own coordinates: on a
/// screen at twice the scale its grab has four pixels to each of them.
inline QImage shown(QWidget& widget)
{
    return widget.grab().toImage().scaled(widget.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

/// The text a label shows: a label that takes its text for rich text lays
/// it out in a document of its own, one with plain text draws it as is.
inline QString shownText(const QLabel& label)
{
    const auto* document = label.findChild<QTextDocument*>();
    return document ? document->toPlainText() : label.text();
}

/// The text of the tool tip on screen, as shown; empty when none is.
inline QString shownToolTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* tip = qobject_cast<QLabel*>(widget);
        if (tip && tip->isVisible() && tip->objectName() == QLatin1String("qtooltip_label"))
            return shownText(*tip);
    }
    return QString();
}

} // namespace LumTest
