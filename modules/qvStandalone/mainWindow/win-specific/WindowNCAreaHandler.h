#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QMouseEvent;
class QPainter;
class QWidget;

/// Frame parts of a window whose title bar and borders the program paints.
enum NCAreaPart
{
    ncNone = -1,
    ncCaption = 0,
    ncTitle = 1,
    ncTopBorder = 2,
    ncBottomBorder = 3,
    ncLeftBorder = 4,
    ncRightBorder = 5,
    ncMinimizeButton = 6,
    ncMaximizeButton = 7,
    ncCloseButton = 8,
};

/// Paint state bits of a frame part.
enum NCAreaPaintState
{
    ncsActive = 1,
    ncsEnabled = 2,
    ncsHovered = 4,
    ncsPressed = 8,
};

/// What a frame's parts look like and where its caption buttons stand.
class IWindowNCAreaPainterCallback
{
public:
    virtual ~IWindowNCAreaPainterCallback() = default;
    virtual QSize captionButtonSize(int part, const QSize& defaultSize) = 0;
    virtual int captionButtonSpacing(int defaultSpacing) = 0;
    virtual int captionMargin(bool forTitle) = 0;
    virtual void paintPart(int part, QPainter* painter, const QRect& localRect, const QRect& screenRect,
                           const int& state) = 0;
};

/// The measures a frame is laid out with, in pixels.
struct NCAreaMetrics
{
    /// The whole window, frame included, in screen coordinates.
    QRect windowRect;
    /// The size of the client area inside the frame.
    QSize clientSize;
    int captionHeight = 0;
    QSize captionButtonSize;
    int edge = 2;
    bool maximized = false;
    bool hasMaximizeBox = true;
    bool hasMinimizeBox = true;
};

/// Gives a top-level window a title bar and borders of its own: the window
/// becomes frameless, keeps room for the frame in its contents margins, and
/// the handler paints the parts through a painter callback, tracks hover and
/// press of the caption buttons, turns a click into minimise, maximise or
/// close, and moves and resizes the window through the window system, or
/// itself where the window system cannot.
class CWindowNCAreaHandler : public QObject
{
    Q_OBJECT
public:
    explicit CWindowNCAreaHandler(QWidget* window);
    ~CWindowNCAreaHandler() override;

    /// Switches the painted frame on (a callback) or off (null).
    void setPainterCallback(IWindowNCAreaPainterCallback* painter);
    IWindowNCAreaPainterCallback* painterCallback() const { return m_painter; }
    QWidget* window() const { return m_window; }

    /// The part's rectangle for the given measures (window coordinates, or
    /// screen coordinates with `screenCoordinates`); empty for an unknown part.
    static QRect partRect(int part, const NCAreaMetrics& metrics, IWindowNCAreaPainterCallback* painter,
                          bool screenCoordinates);
    /// The part under a point in screen coordinates, -1 for none.
    static int hitTest(const QPoint& screenPoint, const NCAreaMetrics& metrics,
                       IWindowNCAreaPainterCallback* painter);
    /// The paint state bits of a part.
    static int paintState(int part, bool active, bool enabled, int hoveredPart, int pressedPart);

    /// The measures of the handled window now.
    NCAreaMetrics metrics() const;
    int hitTest(const QPoint& screenPoint) const;
    /// The part a press or the pointer acts on: as hitTest, but the top
    /// border of a window that is not maximised resizes.
    int framePartAt(const QPoint& screenPoint) const;
    int hoveredPart() const { return m_hoveredPart; }
    int pressedPart() const { return m_pressedPart; }

    static int borderWidth();
    static int captionHeight();

public slots:
    void forceRepaint();
    void drawNonClientArea();
    /// Repaints the left, right and bottom borders.
    void drawSideAndBottomBorders();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void applyMargins();
    void drawPart(QPainter& target, int part, bool active);
    void updatePart(int part);
    void setHoveredPart(int part);
    /// Forgets the pressed button and any move or resize under way.
    void endPress();
    void onLeftButton(QEvent* event, bool release);
    void onMouseMove(QMouseEvent* event);
    static bool placesWindows();
    void followPointer(const QPoint& globalPos);
    Qt::Edges resizeEdges(int part, const QPoint& localPos) const;
    bool startSystemMoveOrResize(int part, const QPoint& localPos);

    QPointer<QWidget> m_window;
    Qt::WindowFlags m_initialFlags;
    QMargins m_initialMargins;
    IWindowNCAreaPainterCallback* m_painter = nullptr;
    int m_hoveredPart = ncNone;
    int m_pressedPart = ncNone;
    /// Where the left button went down on the caption, and the window's
    /// position then; the move starts only once the mouse has been dragged
    /// from there, so that a double-click still reaches the window.
    QPoint m_moveStart;
    QPoint m_startPos;
    bool m_movePending = false;
    /// The window has been moved to catch up with the drag; the window
    /// system takes the move over at the next mouse move.
    bool m_handOverPending = false;
    /// The frame part the program is dragging the window by itself, the
    /// edges it resizes, and the window's geometry at the press.
    int m_dragPart = ncNone;
    Qt::Edges m_dragEdges;
    QRect m_startGeometry;
    /// A modal window blocks this one: the frame looks disabled.
    bool m_blocked = false;
};
