#pragma once

#include <QGraphicsView>
#include <QScopedPointer>

class QLabel;

/// A borderless, transparent graphics view of a preview scene with a
/// description label that floats over a parent widget next to a split line.
class DescriptionGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit DescriptionGraphicsView(QWidget* parent = nullptr);
    ~DescriptionGraphicsView() override;

    /// Creates the label on `parent` (once).
    void setDescriptionParent(QWidget* parent);
    void setDescription(const QString& text);
    QString description() const;
    /// The label, null before setDescriptionParent.
    QLabel* descriptionLabel() const;
    /// Moves the label to the split line given by the size of the part
    /// before the line; an empty size puts it at the parent's middle.
    void placeDescription(const QSize& split);
    int orientation() const;

    virtual void setOrientation(int orientation);
    virtual Qt::Alignment descriptionAlignment() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshDescription();

    struct Private;
    QScopedPointer<Private> d;
};

/// The view left of a vertical split line: its label ends at the line.
class BeforeGraphicsView : public DescriptionGraphicsView
{
    Q_OBJECT
public:
    explicit BeforeGraphicsView(QWidget* parent = nullptr);
    Qt::Alignment descriptionAlignment() const override;
};

/// The view right of a vertical split line: its label starts at the line.
class AfterGraphicsView : public DescriptionGraphicsView
{
    Q_OBJECT
public:
    explicit AfterGraphicsView(QWidget* parent = nullptr);
    Qt::Alignment descriptionAlignment() const override;
};

/// Relative position (0 to 1) of a view's scroll bars; 0.5 when a bar
/// cannot move.
double horizontalScrollFraction(const QGraphicsView* view);
double verticalScrollFraction(const QGraphicsView* view);
