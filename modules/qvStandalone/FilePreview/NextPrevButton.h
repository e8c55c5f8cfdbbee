#pragma once

#include <QBrush>
#include <QPointer>
#include <QWidget>

namespace ORVO_Lumetrav1 {
class CIconTextButton;
}

/// An overlay arrow along one edge of the preview area: a 100-pixel strip
/// darkening toward the outer edge with an arrow in its centre. It shows
/// only while the pointer is inside its strip and only while the page says
/// there is an image in its direction.
class CNextPrevButton : public QWidget
{
    Q_OBJECT
public:
    CNextPrevButton(int isNext, QWidget* view, QWidget* parent);

    /// Follows the view's geometry (in the coordinates of the view's parent).
    void updatePosition();
    ORVO_Lumetrav1::CIconTextButton* button() const { return m_button; }
    bool isNext() const { return m_isNext; }
    bool isHovered() const { return m_hovered; }
    bool staysHidden() const { return m_stayHidden; }

public slots:
    void stayHidden();
    void stayVisible();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect globalZone() const;
    void applyVisibility();

    ORVO_Lumetrav1::CIconTextButton* m_button = nullptr;
    QBrush m_background;
    QPointer<QWidget> m_view;
    bool m_isNext = false;
    bool m_hovered = false;
    bool m_stayHidden = false;
};

/// The arrow at the right edge: to the next image.
class CNextButton : public CNextPrevButton
{
    Q_OBJECT
public:
    CNextButton(QWidget* view, QWidget* parent) : CNextPrevButton(true, view, parent) {}
};

/// The arrow at the left edge: to the previous image.
class CPrevButton : public CNextPrevButton
{
    Q_OBJECT
public:
    CPrevButton(QWidget* view, QWidget* parent) : CNextPrevButton(false, view, parent) {}
};
