#pragma once

#include <QList>
#include <QListView>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QStyleOptionSlider>

/// The list view under every thumbnail list: shared defaults, and at each
/// paint it tells the model which rows are on screen, so that thumbnails load
/// only for rows the user sees and loads of rows that left are dropped.
class CThumbnailsView : public QListView
{
    Q_OBJECT
public:
    explicit CThumbnailsView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    /// The rows found on screen at the last paint, in row order.
    const QList<QPersistentModelIndex>& visibleRows() const { return m_visibleRows; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    /// Reports the rows that left and entered the viewport since the last
    /// call; views that paint themselves call it before painting.
    void reportVisibilityChanges();

private:
    QList<QPersistentModelIndex> currentlyVisibleRows() const;
    void report(const QList<QPersistentModelIndex>& left, const QList<QPersistentModelIndex>& entered);
    void reportAllHidden();

    const int m_visibilityRole;
    QList<QPersistentModelIndex> m_visibleRows;
};

/// The flat dark vertical scroll bar of the thumbnail grid; the handle
/// lights up while the cursor is over it or drags it.
class CustomScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit CustomScrollBar(QWidget* parent = nullptr);

public slots:
    void updateHoverState();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hovered = false;
    QStyleOptionSlider m_option;
    QRectF m_handleRect;
    QBrush m_grooveBrush{QColor(52, 52, 52)};
    QBrush m_handleBrush{QColor(85, 85, 85)};
    QBrush m_activeHandleBrush{QColor(119, 119, 119)};
    int m_rightInset = 1;
};
