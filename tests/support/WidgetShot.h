#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace LumTest {

/// What the widget shows, one pixel per unit of its own coordinates: on a
/// screen at twice the scale its grab has four pixels to each of them.
inline QImage shown(QWidget& widget)
{
    return widget.grab().toImage().scaled(widget.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace LumTest
