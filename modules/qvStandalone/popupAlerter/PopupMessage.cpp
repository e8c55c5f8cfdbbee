/*
 * Draws a short text in a rounded box centred on one shared parent widget and takes it away again,
 * with or without a fade. CPopupMessage controls the box and CPopupMessageWidget paints it: show
 * creates, places and displays the widget, and hide drives an animation whose values reach
 * setOpacity through onAnimationValueChanged. The parent has to be set through the static
 * setParentWidget before a message is constructed. Parent and box are held in QPointers because
 * either can be destroyed while a message still exists.
 */
#include "modules/qvStandalone/popupAlerter/PopupMessage.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Wait.h>
#include <UtilsDllLumetrav1/WindowShape.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
const char kSource[] = "modules/qvStandalone/popupAlerter/PopupMessage.cpp";
// The main window; it may go before the message, at quitting.
QPointer<QWidget> g_parentWidget;
} // namespace

CPopupMessageWidget::CPopupMessageWidget(const QString& text)
    : QWidget(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus), m_text(text),
      m_frameStyle(
          QStringLiteral("border: 1px solid rgba(70, 70, 70, %1); border-radius: 3px; background-color: "
                         "rgba(21, 21, 21, %1);")),
      m_labelStyle(
          QStringLiteral("border: none; background-color: transparent; color: rgba(255, 255, 255, %1); "
                         "font-family: \"RobotoLight\"; font: %2px;"))
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // Without a translucent background the corners outside the 3-pixel radius, and the alpha of
    // the frame colour, would not let the window behind show through.
    setAttribute(Qt::WA_TranslucentBackground);
    ORVO_Lumetrav1::CTranslucentWindowShape::installRounded(this, 3);
    setFocusPolicy(Qt::NoFocus);
    ORVO_ASSERT(!m_text.isEmpty(), kSource, 40, nullptr);

    m_frame = new QWidget(this);
    m_frame->setStyleSheet(m_frameStyle.arg(255));
    auto* outer = new QVBoxLayout();
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    setLayout(outer);

    auto* inner = new QHBoxLayout(m_frame);
    inner->setContentsMargins(20, 25, 20, 25);
    inner->setSpacing(8);
    m_label = new QLabel(m_text, m_frame);
    m_label->setWordWrap(true);
    // The two arg calls depend on their order: the first fills %1 with the alpha, the second fills
    // %2 with the font size.
    m_label->setStyleSheet(m_labelStyle.arg(255).arg(14));
    m_label->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_label);
    ORVO_ASSERT(!m_text.isEmpty(), kSource, 55, nullptr);
}

void CPopupMessageWidget::setOpacity(int alpha)
{
    if (alpha < 1 || alpha > 255 || alpha == m_opacity)
        return;
    m_opacity = alpha;
    m_frame->setStyleSheet(m_frameStyle.arg(alpha));
    // alpha x 1.275 in whole numbers: 200 gives exactly 255.
    m_label->setStyleSheet(m_labelStyle.arg(alpha * 1275 / 1000).arg(14));
    // repaint draws at once, whereas update would only queue a paint, so each fade step is on
    // screen before the call returns.
    repaint();
}

struct CPopupMessage::Private
{
    int durationMs = 500;
    QString text;
    /// Owned; a child of the parent widget while the application is
    /// inactive, so it goes with that widget.
    QPointer<CPopupMessageWidget> widget;
    QVariantAnimation animation;
};

CPopupMessage::CPopupMessage(const QString& text) : QObject(nullptr), d(new Private)
{
    d->text = text;
    d->animation.setEasingCurve(QEasingCurve::Linear);
    connect(&d->animation, &QVariantAnimation::valueChanged, this, &CPopupMessage::onAnimationValueChanged);
    ORVO_ASSERT(!text.isEmpty(), kSource, 96, nullptr);
    ORVO_ASSERT(g_parentWidget, kSource, 97, nullptr);
}

CPopupMessage::~CPopupMessage()
{
    // Stopped before the widget is deleted, so that no further animation value arrives for a box
    // that is gone.
    d->animation.stop();
    if (d->widget && d->widget->isVisible() && g_parentWidget)
        g_parentWidget->repaint();
    delete d->widget.data();
}

CPopupMessageWidget* CPopupMessage::createWidget()
{
    return new CPopupMessageWidget(d->text);
}

CPopupMessageWidget* CPopupMessage::widget() const
{
    return d->widget.data();
}

void CPopupMessage::setParentWidget(QWidget* widget)
{
    ORVO_ASSERT(widget, kSource, 128, nullptr);
    g_parentWidget = widget;
}

QWidget* CPopupMessage::parentWidget()
{
    return g_parentWidget;
}

void CPopupMessage::show()
{
    if (!g_parentWidget) {
        ORVO_ASSERT(g_parentWidget, kSource, 141, nullptr);
        return;
    }
    ORVO_ASSERT(!d->text.isEmpty(), kSource, 144, nullptr);
    // Calling show again replaces the earlier box; deleting a null pointer does nothing on the
    // first call.
    delete d->widget.data();
    CPopupMessageWidget* widget = createWidget();
    d->widget = widget;
    const Qt::WindowFlags popupBits = Qt::Popup;
    // Qt::Tool is 0xb and Qt::Popup is 0x9, so clearing the popup bits leaves 0x2. The Window bit
    // is gone and the box becomes an ordinary child, placed in the parent's coordinates.
    widget->setParent(g_parentWidget, widget->windowFlags() & ~popupBits);
    widget->adjustSize();
    const QRect r = g_parentWidget->rect();
    // QRect::right is left + width - 1. For an 800x600 parent and a 200x80 box this gives 799/2 -
    // 100 = 299 and 599/2 - 40 = 259.
    const QPoint centre((r.left() + r.right()) / 2 - widget->width() / 2,
                        (r.top() + r.bottom()) / 2 - widget->height() / 2);
    widget->move(centre);
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        // With the application active the box becomes a top-level window again, so its position
        // has to be set anew in global coordinates.
        widget->setParent(nullptr, widget->windowFlags() | popupBits);
        widget->move(g_parentWidget->mapToGlobal(centre));
    }
    g_parentWidget->repaint();
    widget->show();
    widget->setOpacity(200);
}

void CPopupMessage::hide(bool animated)
{
    ORVO_ASSERT(d->widget && g_parentWidget, kSource, 171, nullptr);
    if (!d->widget)
        return;
    if (animated && d->widget->opacity() != 10) {
        // A fade starts from the present opacity. From 200 to 10 over 500 ms, the halfway value is
        // 105, and setOpacity turns that into a text alpha of 133.
        d->animation.stop();
        d->animation.setStartValue(d->widget->opacity());
        d->animation.setEndValue(10);
        d->animation.setDuration(d->durationMs);
        d->animation.start();
        ORVO_Lumetrav1::COperationCompletionWaiter waiter(&d->animation, SIGNAL(finished()), false);
        waiter.startWaiting();
    }
    // Events run while the fade is awaited and may destroy the box or the parent, so both pointers
    // are tested again here.
    if (d->widget)
        d->widget->hide();
    if (g_parentWidget)
        g_parentWidget->repaint();
}

void CPopupMessage::onAnimationValueChanged(QVariant value)
{
    if (!d->widget) {
        ORVO_ASSERT(d->widget, kSource, 196, nullptr);
        return;
    }
    d->widget->setOpacity(value.toInt());
}
