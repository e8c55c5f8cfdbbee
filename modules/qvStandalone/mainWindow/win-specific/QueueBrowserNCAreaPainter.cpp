/*
 * Paints the parts of a window frame and supplies the sizes its caption is laid out with.
 * CWindowNCAreaHandler asks for button size, spacing and margins whenever it computes a part's
 * rectangle, for painting and hit testing alike, so these numbers also decide where clicks land.
 * The title text and maximised state are read from the window at each paint; no copy is kept here.
 */
#include "modules/qvStandalone/mainWindow/win-specific/QueueBrowserNCAreaPainter.h"

#include "modules/qvStandalone/mainWindow/MainWindowResources.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QPainter>
#include <QTextOption>
#include <QWidget>

namespace {
const char kSource[] = "QueueBrowserNCAreaPainter.cpp";
}

CQueueBrowserNCAreaPainter::CQueueBrowserNCAreaPainter(QWidget* window)
    : QObject(window), m_window(window), m_background(QColor(QStringLiteral("#333333")), Qt::SolidPattern),
      m_titlePen(QColor(QStringLiteral("#999999"))), m_close(loadTitleBarIcon(QStringLiteral("close"))),
      m_minimize(loadTitleBarIcon(QStringLiteral("minimize"))),
      m_maximize(loadTitleBarIcon(QStringLiteral("maximize"))),
      m_restoreDown(loadTitleBarIcon(QStringLiteral("restoredown"))),
      m_titleFont(QStringLiteral("MavenProMedium"))
{
    m_titleFont.setPixelSize(14);
}

// The name enters the path before the state does: `close` with `idle` gives
// windows_close_idle.svg. The modes assigned here must match iconMode(), where Selected means
// pressed and Active means hovered.
QIcon CQueueBrowserNCAreaPainter::loadTitleBarIcon(const QString& name)
{
    initMainWindowResources();
    QIcon icon;
    if (name.isEmpty())
        return icon;
    const QString pattern =
        QStringLiteral(":/icons/buttons/winTitleBar/windows_") + name + QStringLiteral("_%1.svg");
    icon.addFile(pattern.arg(QStringLiteral("disabled")), QSize(), QIcon::Disabled, QIcon::Off);
    icon.addFile(pattern.arg(QStringLiteral("down")), QSize(), QIcon::Selected, QIcon::Off);
    icon.addFile(pattern.arg(QStringLiteral("hover")), QSize(), QIcon::Active, QIcon::Off);
    icon.addFile(pattern.arg(QStringLiteral("idle")), QSize(), QIcon::Normal, QIcon::Off);
    ORVO_ASSERT(!icon.isNull(), kSource, 40, "");
    return icon;
}

QSize CQueueBrowserNCAreaPainter::captionButtonSize(int, const QSize&)
{
    return QSize(12, 12);
}

// Added to the button width, this sets neighbours 12 + 33 = 45 pixels apart. In a maximised window
// 1000 wide, close starts at 1000 - 12 - 12 = 976, maximise at 931.
int CQueueBrowserNCAreaPainter::captionButtonSpacing(int)
{
    return 33;
}

int CQueueBrowserNCAreaPainter::captionMargin(bool forTitle)
{
    return forTitle ? 15 : 12;
}

// A disabled part ignores hover and press. CWindowNCAreaHandler::paintState() clears the hover bit
// when it sets the pressed one, so testing hover first hides no press.
QIcon::Mode CQueueBrowserNCAreaPainter::iconMode(int state)
{
    if (!(state & ncsEnabled))
        return QIcon::Disabled;
    if (state & ncsHovered)
        return QIcon::Active;
    if (state & ncsPressed)
        return QIcon::Selected;
    return QIcon::Normal;
}

void CQueueBrowserNCAreaPainter::paintPart(int part, QPainter* painter, const QRect& localRect, const QRect&,
                                           const int& state)
{
    if (!painter)
        return;
    painter->fillRect(localRect, m_background);
    if (part == ncTitle) {
        painter->setPen(m_titlePen);
        painter->setFont(m_titleFont);
        painter->drawText(localRect, m_window ? m_window->windowTitle() : QString(),
                          QTextOption(Qt::AlignLeft | Qt::AlignVCenter));
        return;
    }
    // Borders and the caption leave this null and show the background alone.
    const QIcon* icon = nullptr;
    if (part == ncMinimizeButton)
        icon = &m_minimize;
    else if (part == ncMaximizeButton)
        icon = (m_window && m_window->isMaximized()) ? &m_restoreDown : &m_maximize;
    else if (part == ncCloseButton)
        icon = &m_close;
    if (icon)
        icon->paint(painter, localRect, Qt::AlignCenter, iconMode(state), QIcon::Off);
}
