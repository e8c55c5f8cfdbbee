#pragma once

#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>
#include <QWidget>

class AfterGraphicsView;
class BeforeGraphicsView;
class QGraphicsScene;
class QGraphicsView;

namespace ORVO_Lumetrav1 {
class CIconTextButton;
}

/// The split line's handle with its knob. The knob is a child of the
/// splitter (not of the handle) so that it can stand out of the thin handle;
/// its event filter forwards drags to the handle.
class SplitterHandle : public QSplitterHandle
{
    Q_OBJECT
public:
    SplitterHandle(Qt::Orientation orientation, QSplitter* parent);
    ~SplitterHandle() override;

    ORVO_Lumetrav1::CIconTextButton* knob() const;
    /// Centres the knob on the handle.
    void updateButtonPosition();

signals:
    void mousePress();
    void mouseRelease();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<ORVO_Lumetrav1::CIconTextButton> m_knob;
};

/// The splitter of the split view. It paints the two views itself, each only
/// on its own side of the line, over a black fill.
class Splitter : public QSplitter
{
    Q_OBJECT
public:
    explicit Splitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setViews(QGraphicsView* before, QGraphicsView* after);

signals:
    void handleMousePress();
    void handleMouseRelease();

protected:
    void paintEvent(QPaintEvent* event) override;
    QSplitterHandle* createHandle() override;

private:
    QPointer<QGraphicsView> m_beforeView;
    QPointer<QGraphicsView> m_afterView;
};

/// The before and the after render of one photo in one frame, cut at a
/// draggable split line, both at the same zoom and scroll position, each
/// with a description label at the line.
class CSplittedPicture : public QWidget
{
    Q_OBJECT
public:
    CSplittedPicture();
    ~CSplittedPicture() override;

    BeforeGraphicsView* beforeView() const;
    AfterGraphicsView* afterView() const;
    QWidget* beforePaneWidget() const;
    QWidget* afterPaneWidget() const;
    Splitter* splitter() const;
    Qt::Orientation orientation() const;
    void setBeforeScene(QGraphicsScene* scene);
    void setAfterScene(QGraphicsScene* scene);

    /// Share of the space left of the line, 0 to 1.
    double splitterProportions() const;

    void scrollBy(int dx, int dy);
    void setScrollFractions(double fx, double fy);
    double horizontalScrollFraction() const;
    double verticalScrollFraction() const;
    int horizontalScrollValue() const;
    int verticalScrollValue() const;
    QSize afterViewSize() const;
    void updateDescriptionPositions();

signals:
    void splitterHandleMousePress();
    void splitterHandleMouseRelease();
    void splitterProportionsHasChanged(double f);

public slots:
    void resetSplitter();
    void setSplitterProportions(double fFactor);
    void setBeforeDescription(QString txt);
    void setAfterDescription(QString txt);
    void onSplitterMoved();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_beforePane = nullptr;
    QWidget* m_afterPane = nullptr;
    BeforeGraphicsView* m_beforeView = nullptr;
    AfterGraphicsView* m_afterView = nullptr;
    Splitter* m_splitter = nullptr;
    Qt::Orientation m_orientation = Qt::Horizontal;
};
