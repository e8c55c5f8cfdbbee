/*
 * Draws a shaded strip with an arrow button over one side of a view and shows it while the pointer
 * is there. An event filter on the whole application keeps m_hovered up to date, and
 * applyVisibility() combines it with m_stayHidden, which the owner sets through stayHidden() and
 * stayVisible(). The strip does not follow the view by itself: updatePosition() has to be called
 * whenever the view's geometry changes.
 */
#include "modules/qvStandalone/FilePreview/NextPrevButton.h"

#include <UtilsDllLumetrav1/IconTextButton.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using ORVO_Lumetrav1::CIconTextButton;

namespace {
const int kWidth = 100;
} // namespace

CNextPrevButton::CNextPrevButton(int isNext, QWidget* view, QWidget* parent)
    : QWidget(parent), m_view(view), m_isNext(isNext != 0)
{
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignCenter);

    m_button = new CIconTextButton(this);
    m_button->setFixedSize(size());
    m_button->setIconSize(QSize(14, 25));
    m_button->setIconTextStyle(1);
    m_button->setContentsMargins(0, 0, 0, 0);
    m_button->setSpacing(0);
    const QString off = m_isNext ? QStringLiteral(":/icons/FilePreview/right_arrow_off.svg")
                                 : QStringLiteral(":/icons/FilePreview/left_arrow_off.svg");
    const QString down = m_isNext ? QStringLiteral(":/icons/FilePreview/right_arrow_down.svg")
                                  : QStringLiteral(":/icons/FilePreview/left_arrow_down.svg");
    m_button->changeIcons(off, off, off, down, QString(), QString(), QString(), QString());
    layout->addWidget(m_button);

    // Runs from the inner edge, fully clear, to the outer edge, black at 178 of 255. The width is
    // fixed, so one brush fits any height.
    QLinearGradient gradient(m_isNext ? 0 : kWidth, 0, m_isNext ? kWidth : 0, 0);
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 0, 178));
    m_background = QBrush(gradient);

    // A hidden widget gets no mouse events, so the strip could not notice the pointer by itself.
    // Watching the application lets it appear.
    qApp->installEventFilter(this);
}

void CNextPrevButton::updatePosition()
{
    if (!m_view)
        return;
    const QRect g = m_view->geometry();
    // For a view at x 0 that is 800 wide, right() is 799 and the next arrow starts at 698. The
    // previous arrow starts at 1.
    move(m_isNext ? g.right() - width() - 1 : g.left() + 1, g.top() + 1);
    setFixedHeight(g.bottom() - g.top() - 1);
}

void CNextPrevButton::stayHidden()
{
    m_stayHidden = true;
    hide();
}

// Uses the last known hover state, which is still tracked while hidden, so the arrow appears at
// once under a resting pointer.
void CNextPrevButton::stayVisible()
{
    m_stayHidden = false;
    setVisible(m_hovered);
}

// Needs a live view; eventFilter() tests m_view before calling it.
QRect CNextPrevButton::globalZone() const
{
    const QRect g = m_view->geometry();
    const QPoint viewPoint = m_isNext ? QPoint(g.right() - width(), g.top()) : QPoint(1, 0);
    return QRect(m_view->mapToGlobal(viewPoint), size());
}

void CNextPrevButton::applyVisibility()
{
    const bool visible = !m_stayHidden && m_hovered;
    // This runs for each event the filter passes on, so setVisible() is called only on a change.
    if (visible != isVisible())
        setVisible(visible);
}

bool CNextPrevButton::eventFilter(QObject* watched, QEvent* event)
{
    // The view may be deleted first, which sets m_view to null while the filter is still
    // installed.
    if (!m_view)
        return false;
    const QEvent::Type type = event->type();
    if (watched == this) {
        if (type == QEvent::Leave || type == QEvent::FocusOut)
            m_hovered = false;
    } else if (type == QEvent::Enter) {
        // The event may belong to any widget, so only global coordinates can be compared with the
        // zone.
        m_hovered = globalZone().contains(static_cast<QEnterEvent*>(event)->globalPos());
    } else if (type == QEvent::MouseMove) {
        m_hovered = globalZone().contains(static_cast<QMouseEvent*>(event)->globalPos());
    }
    applyVisibility();
    // The filter only watches; true would keep the event from its receiver.
    return false;
}

void CNextPrevButton::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

void CNextPrevButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button fills the whole strip, so a click beside the arrow counts too.
    m_button->setFixedSize(size());
}
