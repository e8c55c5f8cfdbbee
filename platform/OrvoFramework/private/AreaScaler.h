#pragma once

#include <QImage>
#include <QSize>

namespace Orvo {
namespace AreaScaler {

/// `image` (32-bit opaque pixels) reduced to `size` by averaging the area
/// each new pixel covers, the way Qt's smooth scaling reduces pictures, but
/// on the calling thread alone: Qt's own hands the work to its thread pool
/// in pieces and waits for them, which for a thumbnail costs more than the
/// work itself. Exact to a level: Qt's rounds down by up to half a level.
/// A null image when this does not apply (another format, a side that
/// grows or shrinks more than eightfold, no pixels asked for); the caller
/// then scales with Qt.
QImage reduced(const QImage& image, const QSize& size);

} // namespace AreaScaler
} // namespace Orvo
