#include "RiVurezaDizev/modules/splittedPicture/graphicScene/GraphicScene.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QGraphicsPixmapItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

constexpr const char* kSource = "graphicScene/GraphicScene.cpp";
constexpr int kScaleLine = 71;
constexpr int kSceneRectLine = 88;
constexpr int kWidthLine = 103;
constexpr int kHeightLine = 104;

bool fuzzyRectEqual(const QRectF& a, const QRectF& b)
{
    return qFuzzyCompare(a.x() + 1, b.x() + 1) && qFuzzyCompare(a.y() + 1, b.y() + 1) &&
           qFuzzyCompare(a.width() + 1, b.width() + 1) && qFuzzyCompare(a.height() + 1, b.height() + 1);
}

} // namespace

/// A pixmap item that, when shrunk on screen with smooth transformation,
/// scales only the exposed part of its pixmap.
class CFastPixmapItem : public QGraphicsPixmapItem
{
public:
    explicit CFastPixmapItem(const QPixmap& pixmap) : QGraphicsPixmapItem(pixmap) {}

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        if (!painter || !option)
            return;
        const QTransform transform = painter->transform();
        // The painter's transform leaves out the device's pixel ratio: at
        // ratio 2 a scale of 0.5 is one pixmap pixel to each device pixel.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        if (transformationMode() != Qt::SmoothTransformation || transform.m11() * ratio >= 1) {
            QGraphicsPixmapItem::paint(painter, option, widget);
            return;
        }
        QRectF exposed = option->exposedRect;
        // A view rendered onto another widget (the split view paints its
        // views itself) tells every item that all of it is exposed; only the
        // part the painter's clip lets through can show, so only that part
        // is shrunk.
        if (painter->hasClipping())
            exposed &= painter->clipBoundingRect();
        if (exposed.width() <= 0 || exposed.height() <= 0)
            return;
        const QRect source(int(std::floor(exposed.x())), int(std::floor(exposed.y())),
                           int(std::ceil(exposed.width())), int(std::ceil(exposed.height())));
        const QTransform scaling = transform * QTransform::fromScale(ratio, ratio);
        // A part shrunk on its own is smoothed on a grid of its own, a
        // fraction of a pixel off that of the part around it; an update inside
        // the last shrunk part draws that part again, so it leaves no seam.
        const bool reuse = m_shrunkKey == pixmap().cacheKey() && m_shrunkSource.contains(source) &&
                           isSameScaling(m_shrunkScaling, scaling);
        if (!reuse) {
            m_shrunk = pixmap().copy(source).transformed(scaling, Qt::SmoothTransformation);
            if (m_shrunk.isNull()) {
                m_shrunkSource = QRect();
                return;
            }
            m_shrunk.setDevicePixelRatio(ratio);
            m_shrunkKey = pixmap().cacheKey();
            m_shrunkSource = source;
            m_shrunkScaling = scaling;
            m_shrunkAt = exposed.topLeft();
        }
        const QPointF at = transform.map(m_shrunkAt);
        painter->resetTransform();
        painter->drawPixmap(at, m_shrunk);
        painter->setTransform(transform);
    }

private:
    static bool isSameScaling(const QTransform& a, const QTransform& b)
    {
        return a.m11() == b.m11() && a.m12() == b.m12() && a.m21() == b.m21() && a.m22() == b.m22();
    }

    QPixmap m_shrunk;
    qint64 m_shrunkKey = 0;
    QRect m_shrunkSource;
    QTransform m_shrunkScaling;
    QPointF m_shrunkAt;
};

CGraphicScene::CGraphicScene(char kind, QObject* parent) : QGraphicsScene(parent), m_kind(kind)
{
    setItemIndexMethod(QGraphicsScene::NoIndex);
}

CGraphicScene::~CGraphicScene() = default;

QGraphicsPixmapItem* CGraphicScene::imageItem() const
{
    return m_item;
}

QPixmap CGraphicScene::pixmap() const
{
    return m_item ? m_item->pixmap() : QPixmap();
}

void CGraphicScene::setImage(const QPixmap& pixmap, const QSize& imageSize)
{
    const QRectF before = sceneRect();
    if (imageSize.width() >= 1 && imageSize.height() >= 1) {
        m_pixmapScale = double(pixmap.width()) / double(imageSize.width());
        ORVO_ASSERT(m_pixmapScale > 0, kSource, kScaleLine, nullptr);
    }
    removeImage();
    m_item = addPixmapItem(pixmap);
    if (imageSize.width() < 0 || imageSize.height() < 0) {
        const QPointF offset = sceneRect().center() - m_item->sceneBoundingRect().center();
        m_item->moveBy(offset.x(), offset.y());
        m_centred = true;
    }
    ORVO_ASSERT(fuzzyRectEqual(before, sceneRect()), kSource, kSceneRectLine, nullptr);
}

CFastPixmapItem* CGraphicScene::addPixmapItem(const QPixmap& pixmap)
{
    auto* item = new CFastPixmapItem(pixmap);
    addItem(item);
    item->setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
    item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    // A scale that is not positive was reported when it was set; an
    // infinite item scale would make the item vanish, so keep it at 1 then.
    item->setScale(m_pixmapScale > 0 ? 1.0 / m_pixmapScale : 1.0);
    item->setZValue(1);
    item->setTransformationMode(isSmooth() ? Qt::SmoothTransformation : Qt::FastTransformation);
    return item;
}

void CGraphicScene::removeImage()
{
    if (!m_item)
        return;
    removeItem(m_item);
    delete m_item;
    m_item = nullptr;
    m_centred = false;
}

void CGraphicScene::clearScene()
{
    removeImage();
    clear();
}

void CGraphicScene::setRenderFlags(int flags)
{
    if (flags == m_renderFlags)
        return;
    m_renderFlags = flags;
    if (m_item)
        m_item->setTransformationMode(isSmooth() ? Qt::SmoothTransformation : Qt::FastTransformation);
    update();
}

bool CGraphicScene::isSmooth() const
{
    return m_renderFlags & RenderSmooth;
}

void CGraphicScene::changeSceneSize(QSize size, bool)
{
    changeSceneSize(size);
}

void CGraphicScene::changeSceneSize(QSize size)
{
    if (size == sceneRect().size().toSize())
        return;
    ORVO_ASSERT(size.width() >= 1, kSource, kWidthLine, nullptr);
    ORVO_ASSERT(size.height() >= 1, kSource, kHeightLine, nullptr);
    setSceneRect(0, 0, size.width(), size.height());
    if (m_centred && m_item)
        m_item->setPos(0, 0);
}

void CGraphicScene::moveImageToNewPosition(QPointF pos)
{
    if (m_item)
        m_item->setPos(pos);
}

void CGraphicScene::cropScene(QRectF rect)
{
    if (m_item) {
        const QRectF scaled(rect.x() * m_pixmapScale, rect.y() * m_pixmapScale, rect.width() * m_pixmapScale,
                            rect.height() * m_pixmapScale);
        const QPixmap part = m_item->pixmap().copy(scaled.toRect());
        removeItem(m_item);
        delete m_item;
        m_item = addPixmapItem(part);
        m_item->setPos(0, 0);
    }
    setSceneRect(0, 0, rect.width(), rect.height());
}

void CGraphicScene::onAnimationStarted() {}

void CGraphicScene::onAnimationFinished() {}

void CGraphicScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    if (!painter)
        return;
    if (!m_item) {
        QGraphicsScene::drawBackground(painter, rect);
        return;
    }
    const bool clip = m_renderFlags & RenderClipBackgroundToImage;
    if (clip) {
        painter->save();
        painter->setClipRect(m_item->sceneBoundingRect(), Qt::ReplaceClip);
    }
    QGraphicsScene::drawBackground(painter, rect);
    if (clip)
        painter->restore();
}
