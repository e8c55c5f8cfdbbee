#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPointer>

#include <functional>

class QWidget;

namespace ORVO_Lumetrav1 {

/// Whether the see-through pixels of a top-level window show what lies beneath it: on X11 only
/// while a compositing manager runs; the other window systems always composite.
bool isWindowCompositingActive();

/// Keeps a frameless window that paints its own rounded outline on a see-through background from
/// showing black corners where nothing composites (a bare X11 window manager): the window is then
/// clipped to its outline, asked anew whenever the window (or the frame that carries the outline)
/// is shown, resized or moved. With compositing the window stays unclipped, so soft edges blend.
/// The shape object is a child of the window; installing again replaces the outline.
class CTranslucentWindowShape : public QObject
{
    Q_OBJECT

public:
    /// The window's outline in its own coordinates.
    using Outline = std::function<QPainterPath()>;

    static CTranslucentWindowShape* install(QWidget* window, Outline outline, QWidget* frame = nullptr);
    /// The outline is the rectangle of `frame` (the window's own when null) with rounded corners.
    static CTranslucentWindowShape* installRounded(QWidget* window, qreal radius, QWidget* frame = nullptr);

    /// Clips the window to `outline` when nothing composites, else removes its clip.
    static void apply(QWidget* window, const QPainterPath& outline, bool composited);

    /// The window's outline as it is now.
    QPainterPath outline() const { return m_outline(); }
    /// Applies the current outline with the current compositing state.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CTranslucentWindowShape(QWidget* window, Outline outline, QWidget* frame);

    QWidget* m_window;
    QPointer<QWidget> m_frame;
    Outline m_outline;
};

} // namespace ORVO_Lumetrav1
