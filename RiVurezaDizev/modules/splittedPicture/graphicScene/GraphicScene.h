#pragma once

#include <QGraphicsScene>
#include <QPixmap>
#include <QSize>

class CFastPixmapItem;

/// The scene of one preview image: a single pixmap item that covers the
/// image's pixel size in scene units, whatever the pixmap's own size (a
/// small fast preview is stretched until the full render arrives).
class CGraphicScene : public QGraphicsScene
{
    Q_OBJECT
public:
    /// Bits of the render flags.
    enum RenderFlag
    {
        RenderReserved = 1,
        RenderClipBackgroundToImage = 2,
        RenderSmooth = 4,
    };

    /// `kind` is kept for the owner: 1 the before scene, 0 the after scene.
    CGraphicScene(char kind, QObject* parent);
    ~CGraphicScene() override;

    char kind() const { return m_kind; }
    bool isCentred() const { return m_centred; }
    double pixmapScale() const { return m_pixmapScale; }
    /// The image item, null without an image.
    QGraphicsPixmapItem* imageItem() const;
    /// The pixmap shown, null without an image.
    QPixmap pixmap() const;

    /// Shows `pixmap` as the image; an `imageSize` with a negative dimension
    /// keeps the previous scale and centres the item in the scene.
    void setImage(const QPixmap& pixmap, const QSize& imageSize);
    void removeImage();
    void clearScene();
    void setRenderFlags(int flags);
    int renderFlags() const { return m_renderFlags; }
    bool isSmooth() const;
    /// The one factory of image items.
    CFastPixmapItem* addPixmapItem(const QPixmap& pixmap);

public slots:
    void changeSceneSize(QSize size, bool bRotationInProcess);
    void changeSceneSize(QSize size);
    void moveImageToNewPosition(QPointF pos);
    void cropScene(QRectF rect);
    void onAnimationStarted();
    void onAnimationFinished();

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    const char m_kind;
    bool m_centred = false;
    double m_pixmapScale = 1.0;
    CFastPixmapItem* m_item = nullptr;
    int m_renderFlags = RenderReserved | RenderClipBackgroundToImage | RenderSmooth;
};
