/*
 * Lays out three panes in a row, each as large as the layout area, and slides them by one shared
 * pixel offset. Changes to the offset or to the pane roles only call update(); the panes move when
 * Qt next runs setGeometry(). animateTo() drives the offset in a nested event loop, and deleting
 * the animation ends that loop early.
 */
#include "modules/qvStandalone/FilePreview/FilePreviewsLayout.h"

#include "modules/qvStandalone/FilePreview/FilePreviewWidget.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Wait.h>

#include <QCoreApplication>
#include <QPropertyAnimation>

namespace {
constexpr const char* kSource = "modules/qvStandalone/FilePreview/FilePreviewsLayout";
constexpr int kPreviousLine = 31;
constexpr int kCurrentLine = 32;
constexpr int kNextLine = 33;
} // namespace

CFilePreviewsLayout::CFilePreviewsLayout(CFilePreviewWidget* previous, CFilePreviewWidget* current,
                                         CFilePreviewWidget* next, QWidget* parent)
    : QHBoxLayout(parent), m_previous(previous), m_current(current), m_next(next)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    ORVO_ASSERT(previous, kSource, kPreviousLine, nullptr);
    ORVO_ASSERT(current, kSource, kCurrentLine, nullptr);
    ORVO_ASSERT(next, kSource, kNextLine, nullptr);
    for (CFilePreviewWidget* pane : {previous, current, next})
        if (pane)
            addWidget(pane);
}

CFilePreviewsLayout::~CFilePreviewsLayout()
{
    // Deleted before the base destructors run; its destroyed signal also ends a loop still waiting
    // in animateTo().
    delete m_animation.data();
}

void CFilePreviewsLayout::addItem(QLayoutItem* item)
{
    QWidget* widget = item ? item->widget() : nullptr;
    if (widget && (widget == m_previous || widget == m_current || widget == m_next)) {
        QHBoxLayout::addItem(item);
        return;
    }
    // The layout owns what it is handed; items of other widgets are dropped.
    delete item;
}

QLayoutItem* CFilePreviewsLayout::takeAt(int)
{
    // Callers that take items until they get null stop at once, with the panes still in place.
    return nullptr;
}

QSize CFilePreviewsLayout::sizeHint() const
{
    return m_current ? m_current->sizeHint() : QSize();
}

QSize CFilePreviewsLayout::minimumSize() const
{
    // One pane is in view at a time; the others stand outside the area.
    return m_current ? m_current->minimumSizeHint().expandedTo(m_current->minimumSize()) : QSize();
}

void CFilePreviewsLayout::setGeometry(const QRect& rect)
{
    // The QHBoxLayout version is bypassed because it would divide the width among the panes. With
    // a width of 800 at x = 0 and an offset of -200, current lands at -200, previous at -1000 and
    // next at 600.
    QLayout::setGeometry(rect);
    const QRect r = rect.translated(m_offset, 0);
    if (m_current)
        m_current->setGeometry(r);
    if (m_previous)
        m_previous->setGeometry(r.translated(-rect.width(), 0));
    if (m_next)
        m_next->setGeometry(r.translated(rect.width(), 0));
}

void CFilePreviewsLayout::setXOffset(int nOffset)
{
    if (nOffset == m_offset)
        return;
    m_offset = nOffset;
    update();
}

void CFilePreviewsLayout::addXOffsetDelta(int dx)
{
    setXOffset(m_offset + dx);
}

void CFilePreviewsLayout::resetXOffset()
{
    // The animation goes first, so that no later tick can overwrite the zero offset.
    delete m_animation.data();
    if (m_offset != 0) {
        m_offset = 0;
        update();
    }
}

bool CFilePreviewsLayout::isAnimating() const
{
    // DeleteWhenStopped deletes through the event loop, so a finished animation can still be there
    // for a moment; hence the state check.
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void CFilePreviewsLayout::animateTo(int target)
{
    if (target == m_offset)
        return;
    delete m_animation.data();
    auto* animation = new QPropertyAnimation(this, "xOffset", this);
    m_animation = animation;
    animation->setStartValue(m_offset);
    animation->setEndValue(target);
    ORVO_Lumetrav1::CExcludeUserInpuEventLoop loop(QCoreApplication::instance());
    connect(animation, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    // Without this connection, deleting the animation early, as resetXOffset() does, would leave
    // the loop running.
    connect(animation, &QObject::destroyed, &loop, &QEventLoop::quit);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    loop.exec();
}

void CFilePreviewsLayout::rotateToPrevious()
{
    // Panes A, B, C become C, A, B: the far pane is reused on the other side. The offset stays as
    // it is, so after a slide it has to be reset for the new current pane to be in view.
    CFilePreviewWidget* oldPrevious = m_previous;
    m_previous = m_next;
    m_next = m_current;
    m_current = oldPrevious;
    update();
}

void CFilePreviewsLayout::rotateToNext()
{
    // The mirror case: A, B, C become B, C, A.
    CFilePreviewWidget* oldNext = m_next;
    m_next = m_previous;
    m_previous = m_current;
    m_current = oldNext;
    update();
}
