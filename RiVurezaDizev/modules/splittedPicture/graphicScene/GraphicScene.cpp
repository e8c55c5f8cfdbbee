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
        const QRectF exposed = option->exposedRect;
        if (exposed.width() <= 0 || exposed.height() <= 0)
            return;
        const QRect source(int(std::floor(exposed.x())), int(std::floor(exposed.y())),
                           int(std::ceil(exposed.width())), int(std::ceil(exposed.height())));
        QPixmap part = pixmap().copy(source).transformed(transform * QTransform::fromScale(ratio, ratio),
                                                         Qt::SmoothTransformation);
        if (part.isNull())
            return;
        part.setDevicePixelRatio(ratio);
        const QPointF at = transform.map(QPointF(exposed.x(), exposed.y()));
        painter->resetTransform();
        painter->drawPixmap(at, part);
        painter->setTransform(transform);
    }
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
