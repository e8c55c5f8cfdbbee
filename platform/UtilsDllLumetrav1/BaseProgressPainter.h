#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace ORVO_Lumetrav1 {

/// An overlay drawn over an area widget: a dark rounded box with a text,
/// centred on the area. It ignores the mouse and fades in and out.
class BaseProgressPainter : public QWidget
{
    Q_OBJECT

public:
    /// `parent` holds the overlay; `area` is the widget it is centred on
    /// (often the parent itself).
    BaseProgressPainter(QWidget* parent, QWidget* area);

    void setText(const QString& text);
    QString text() const { return m_text; }
    /// Places the overlay on the area: 0 centres it; a positive value puts
    /// it horizontally centred with its top that percentage of the area's
    /// height below the area's top.
    void moveToCenter(int position);
    QWidget* area() const { return m_area; }
    /// 0 (invisible) to 1.
    qreal fadeLevel() const { return m_level; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Shows the overlay, fading in over `ms` (0: at once).
    void fadeIn(int ms);
    /// Fades out over `ms` and hides (0: at once).
    void fadeOut(int ms);
    /// Room the subclass draws in left of the text (0 for none).
    virtual int decorationWidth() const { return 0; }
    virtual void paintDecoration(QPainter&, const QRect&) {}
    void refreshSize();

private:
    void setFadeLevel(qreal level);

    QPointer<QWidget> m_area;
    QString m_text;
    int m_position = 0;
    qreal m_level = 0.0;
    QVariantAnimation* m_fade;
};

} // namespace ORVO_Lumetrav1
