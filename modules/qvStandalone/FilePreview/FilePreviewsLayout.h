#pragma once

#include <QHBoxLayout>
#include <QPointer>

class CFilePreviewWidget;
class QPropertyAnimation;

/// The three preview panes side by side like a strip of film: previous,
/// current and next, each as large as the layout area, shifted together by
/// a horizontal offset. The roles of the panes can rotate, so a pane that
/// already shows the neighbouring item becomes the current one.
class CFilePreviewsLayout : public QHBoxLayout
{
    Q_OBJECT
    Q_PROPERTY(int xOffset READ xOffset WRITE setXOffset)
public:
    CFilePreviewsLayout(CFilePreviewWidget* previous, CFilePreviewWidget* current, CFilePreviewWidget* next,
                        QWidget* parent);
    ~CFilePreviewsLayout() override;

    int xOffset() const { return m_offset; }
    /// Animates the offset to `target` and returns when the animation ended
    /// or was deleted; user input is held back meanwhile.
    void animateTo(int target);
    bool isAnimating() const;
    void rotateToPrevious();
    void rotateToNext();
    CFilePreviewWidget* previousPane() const { return m_previous; }
    CFilePreviewWidget* currentPane() const { return m_current; }
    CFilePreviewWidget* nextPane() const { return m_next; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

public slots:
    void setXOffset(int nOffset);
    void addXOffsetDelta(int dx);
    void resetXOffset();

private:
    CFilePreviewWidget* m_previous = nullptr;
    CFilePreviewWidget* m_current = nullptr;
    CFilePreviewWidget* m_next = nullptr;
    int m_offset = 0;
    QPointer<QPropertyAnimation> m_animation;
};
