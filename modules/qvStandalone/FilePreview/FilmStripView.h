#pragma once

#include "modules/qvStandalone/commonUiControls/ThumbnailsView.h"
#include "modules/qvStandalone/fileModelView/delegates/KestrelDelegate.h"

#include <QIcon>
#include <QPointer>
#include <QTimer>

/// The cell painter of the film strip: thumbnail (or a loading or error
/// icon), the current-item veil and frame, and the selection marks.
class CFilmStripViewDelegate : public CKestrelDelegate
{
    Q_OBJECT
public:
    explicit CFilmStripViewDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    /// The selection square of a cell: a 10 x 10 square near its top-right corner.
    static QRect selectionSquare(const QRect& cell);

private:
    double m_frameWidth;
    QBrush m_highlightBrush;
    QPen m_highlightPen;
    QIcon m_loadingIcon;
    QIcon m_errorIcon;
    QIcon m_focusedHoverIcon;
    QIcon m_selectHoverIcon;
    QIcon m_selectedIcon;
};

/// The one-row list of the film strip: edge auto-scroll while the pointer
/// rests near either end, the wheel, and clicks reported with whether they
/// hit the selection square. Keys pass on to the preview page.
class CFilmStripView : public CThumbnailsView
{
    Q_OBJECT
public:
    /// A band of the view's width (fractions) that scrolls by `step` pixels per tick.
    struct ScrollZone
    {
        double lower;
        double upper;
        int step;
    };

    explicit CFilmStripView(QWidget* parent = nullptr);

    static const QList<ScrollZone>& scrollZones();
    /// Empty room left and right of the row (centres a short row).
    void setRowMargins(int margin) { setViewportMargins(margin, 0, margin, 0); }
    QMargins rowMargins() const { return viewportMargins(); }
    bool isAutoScrolling() const { return m_scrollTimer.isActive(); }
    /// Whether the user moved the row (wheel, edge scrolling) since the
    /// photo on show was last brought into view.
    bool isScrolledByHand() const { return m_scrolledByHand; }
    void forgetHandScrolling() { m_scrolledByHand = false; }

signals:
    void clicked(QModelIndex idx, bool selRegClicked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private slots:
    void onAppStateChanged(Qt::ApplicationState state);

private:
    Q_INVOKABLE void doAdvancedScrolling();
    void startTimerUnlessActive();

    QTimer m_scrollTimer;
    double m_pointerPosition = -1.0;
    bool m_pointerInside = false;
    bool m_inCentre = false;
    bool m_wheelUsed = false;
    bool m_scrolledByHand = false;
    QPointer<CFilmStripViewDelegate> m_delegate;
};
