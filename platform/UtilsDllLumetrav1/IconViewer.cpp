/*
 * Shows one picture, held as an icon or as a pixmap, centred in the widget. The setters store the
 * source and the sizing rules, naturalSize picks the base size, imageRect fits it to the widget
 * and paintEvent renders into that rectangle. Setting an icon clears the pixmap and the other way
 * round; m_pictureSize belongs to the icon alone.
 */
#include "UtilsDllLumetrav1/IconViewer.h"

#include "UtilsDllLumetrav1/IconLoader.h"

#include <QImageReader>
#include <QPainter>

namespace ORVO_Lumetrav1 {

CIconViewer::CIconViewer(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void CIconViewer::setIcon(const QIcon& icon)
{
    m_icon = icon;
    const QList<QSize> sizes = icon.availableSizes();
    // An icon that lists no sizes leaves this invalid, and naturalSize then uses the contents
    // rectangle.
    m_pictureSize = sizes.isEmpty() ? QSize() : sizes.first();
    m_pixmap = QPixmap();
    updateGeometry();
    update();
}

void CIconViewer::setIcon(const QString& path)
{
    setIcon(loadIcon(path));
    // Must follow the call above, which overwrites m_pictureSize with the icon's own first size.
    if (!m_icon.isNull())
        m_pictureSize = QImageReader(path).size();
}

void CIconViewer::setPixmap(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    m_icon = QIcon();
    m_pictureSize = QSize();
    updateGeometry();
    update();
}

void CIconViewer::setMandatoryImageSize(const QSize& size)
{
    m_mandatorySize = size;
    updateGeometry();
    update();
}

void CIconViewer::setExpandContent(bool expand)
{
    m_expand = expand;
    update();
}

void CIconViewer::setAspectRatioMode(Qt::AspectRatioMode mode)
{
    m_aspectMode = mode;
    update();
}

QSize CIconViewer::naturalSize() const
{
    if (m_mandatorySize.isValid() && !m_mandatorySize.isEmpty())
        return m_mandatorySize;
    // In logical pixels: a 200x100 pixmap with ratio 2 counts as 100x50.
    if (!m_pixmap.isNull())
        return m_pixmap.size() / m_pixmap.devicePixelRatioF();
    if (!m_icon.isNull())
        return m_pictureSize.isValid() ? m_pictureSize : contentsRect().size();
    return QSize();
}

QRect CIconViewer::imageRect() const
{
    if (!hasImage())
        return QRect();
    const QRect area = contentsRect();
    QSize size = naturalSize();
    // A mandatory size wins over expanding. Otherwise a 100x50 picture in a 300x300 area becomes
    // 300x150 when the ratio is kept.
    if (m_expand && !(m_mandatorySize.isValid() && !m_mandatorySize.isEmpty())) {
        size = m_aspectMode == Qt::IgnoreAspectRatio ? area.size() : size.scaled(area.size(), m_aspectMode);
    } else if (size.width() > area.width() || size.height() > area.height()) {
        // Shrinking keeps the proportions whatever m_aspectMode says: 400x200 in a 100x100 area
        // becomes 100x50.
        size.scale(area.size(), Qt::KeepAspectRatio);
    }
    QRect target(QPoint(), size);
    target.moveCenter(area.center());
    return target;
}

QSize CIconViewer::sizeHint() const
{
    if (m_mandatorySize.isValid() && !m_mandatorySize.isEmpty())
        return m_mandatorySize;
    if (m_pictureSize.isValid())
        return m_pictureSize;
    if (!m_pixmap.isNull())
        return m_pixmap.size() / m_pixmap.devicePixelRatioF();
    return QSize(16, 16);
}

void CIconViewer::paintEvent(QPaintEvent*)
{
    const QRect target = imageRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_pixmap.isNull()) {
        painter.drawPixmap(target, m_pixmap);
        return;
    }
    // The target is in logical pixels, so a 32x32 target at ratio 2 asks the icon for 64x64 to
    // stay sharp.
    const qreal dpr = devicePixelRatioF();
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    QPixmap pix = m_icon.pixmap(target.size() * dpr, mode);
    if (m_expand && m_aspectMode == Qt::IgnoreAspectRatio && pix.size() != target.size() * dpr) {
        // Icons keep their aspect ratio; stretch a rendering of the whole picture.
        pix = m_icon.pixmap(m_icon.actualSize(target.size().expandedTo(QSize(256, 256)) * dpr), mode)
                  .scaled(target.size() * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    painter.drawPixmap(target, pix);
}

} // namespace ORVO_Lumetrav1
