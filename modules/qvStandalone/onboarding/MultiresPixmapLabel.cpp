/*
 * Shows one of three image files in a label, chosen by the device pixel ratio, and reloads only
 * when the chosen path changes.
 */
#include "modules/qvStandalone/onboarding/MultiresPixmapLabel.h"

MultiresPixmapLabel::MultiresPixmapLabel() : QLabel(nullptr)
{
    selectPixmapForScreen();
}

MultiresPixmapLabel::~MultiresPixmapLabel() = default;

void MultiresPixmapLabel::setPixmapPaths(const QString& hdPath, const QString& fhdPath,
                                         const QString& uhdPath)
{
    m_hdPath = hdPath;
    m_fhdPath = fhdPath;
    m_uhdPath = uhdPath;
    selectPixmapForScreen();
}

QString MultiresPixmapLabel::pathForRatio(qreal ratio, const QString& hdPath, const QString& fhdPath,
                                          const QString& uhdPath)
{
    // A ratio of 1.0 or 1.25 takes the middle file, 1.5 or 2.0 the largest.
    if (ratio < 1.0)
        return hdPath;
    if (ratio < 1.5)
        return fhdPath;
    return uhdPath;
}

void MultiresPixmapLabel::selectPixmapForScreen()
{
    const QString path = pathForRatio(devicePixelRatioF(), m_hdPath, m_fhdPath, m_uhdPath);
    if (path == m_currentPath)
        return;
    m_pixmap = QPixmap(path);
    // Must precede setPixmap, which copies the pixmap: at ratio 2, 200 pixels then cover 100
    // logical ones.
    m_pixmap.setDevicePixelRatio(devicePixelRatioF());
    m_currentPath = path;
    setPixmap(m_pixmap);
}
