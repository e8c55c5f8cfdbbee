/*
 * Draws what the grid shows while it has no rows and turns its painted button into a request to
 * add photos. Painting lays out the button and stores its hit area, which cursor tracking and
 * clicks then test, so the button reacts only once it has been painted. Tracking picks the icon
 * and pen for the next paint from the cursor position and the left-button flag kept by the mouse
 * handlers. The scan state and the filter decide between the button screen, the no-match message
 * and nothing.
 */
#include "modules/qvStandalone/localBrowser/LocalDriveView.h"

#include "modules/qvStandalone/mainWindow/QueueBrowserUtils.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

// Outside any namespace, as Qt requires.
static void initLocalBrowserResources()
{
    Q_INIT_RESOURCE(localBrowser);
}

namespace {
const char kSource[] = "LocalDriveView.cpp";
constexpr int kStateAssertLine = 161;
} // namespace

CLocalDriveView::CLocalDriveView()
{
    // The static's initialiser registers the resources once, with the first view, before the icon
    // paths below are used.
    static const bool resourcesReady = (initLocalBrowserResources(), true);
    Q_UNUSED(resourcesReady)
    m_font = QFont(QStringLiteral("RobotoLight"));
    m_font.setPointSize(23);
    m_idleIcon = QIcon(QStringLiteral(":/icons/localDiskView/add_photos_idle.svg"));
    m_hoverIcon = QIcon(QStringLiteral(":/icons/localDiskView/add_photos_hover.svg"));
    m_downIcon = QIcon(QStringLiteral(":/icons/localDiskView/add_photos_down.svg"));
    m_hintIcon = QIcon(QStringLiteral(":/icons/localDiskView/dragndrop.svg"));
    m_noPhotosIcon = QIcon(QStringLiteral(":/icons/backgrounds/no_photos_screen_icon.svg"));
}

bool CLocalDriveView::addPhotosScreenShown() const
{
    const bool empty = !model() || model()->rowCount(rootIndex()) == 0;
    // Before any scan the rows do not matter. After one, an empty grid with an active filter gives
    // false, as the no-match message takes the button's place.
    return scanState() == NotScanned || (scanState() == Scanned && empty && !isFilterActive());
}

int CLocalDriveView::buttonLook() const
{
    // The look is told by which member icon the pointer addresses, not by comparing icon contents.
    if (m_buttonIcon == &m_downIcon)
        return 2;
    return m_buttonIcon == &m_hoverIcon ? 1 : 0;
}

void CLocalDriveView::trackEmptyScreenCursor(const QPoint& pos)
{
    if (!addPhotosScreenShown()) {
        m_buttonPen = &m_normalPen;
        return;
    }
    const QIcon* before = m_buttonIcon;
    if (m_buttonRect.contains(pos)) {
        m_buttonIcon = m_leftButtonDown ? &m_downIcon : &m_hoverIcon;
        m_buttonPen = m_leftButtonDown ? &m_pressedPen : &m_hoverPen;
    } else {
        m_buttonIcon = &m_idleIcon;
        m_buttonPen = &m_normalPen;
    }
    // Icon and pen change together here, so comparing the icon is enough to avoid a repaint on
    // each mouse move.
    if (m_buttonIcon != before)
        viewport()->update();
}

void CLocalDriveView::emptyScreenClicked(const QPoint& pos)
{
    // The hit area keeps its last painted value after photos fill the grid, so the screen must be
    // checked as well.
    if (addPhotosScreenShown() && m_buttonRect.contains(pos))
        emit openFolderRequest();
}

void CLocalDriveView::setScanState(int state)
{
    if (state == scanState())
        return;
    // The base takes the state first, because the tracking below asks scanState() whether the
    // button is showing.
    CFileDataModelView::setScanState(state);
    if (state != NotScanned)
        viewport()->update();
    else
        trackEmptyScreenCursor(viewport()->mapFromGlobal(QCursor::pos()));
}

void CLocalDriveView::mousePressEvent(QMouseEvent* event)
{
    // Updated before the base handler runs, so whatever that triggers sees the current button
    // state.
    if (event)
        m_leftButtonDown = event->buttons() & Qt::LeftButton;
    CFileDataModelView::mousePressEvent(event);
}

void CLocalDriveView::mouseReleaseEvent(QMouseEvent* event)
{
    // On release, buttons() no longer holds the released button: letting go of the right one while
    // the left is down keeps the flag set.
    if (event)
        m_leftButtonDown = event->buttons() & Qt::LeftButton;
    CFileDataModelView::mouseReleaseEvent(event);
}

void CLocalDriveView::paintEmptyScreen()
{
    if (scanState() == Scanning || (model() && model()->rowCount(rootIndex()) > 0))
        return;
    QPainter painter(viewport());
    painter.setFont(m_font);
    switch (scanState()) {
    case NotScanned:
        paintAddPhotosScreen(painter);
        break;
    case Scanned:
        if (isFilterActive()) {
            painter.setPen(m_normalPen);
            CQueueBrowserUtils::drawViewEmptyString(&painter, tr("No image meets your filtering criteria"),
                                                    m_noPhotosIcon, rect());
        } else {
            paintAddPhotosScreen(painter);
        }
        break;
    default:
        ORVO_ASSERT(false, kSource, kStateAssertLine, "unexpected scan state");
        break;
    }
}

void CLocalDriveView::paintAddPhotosScreen(QPainter& painter)
{
    const int w = width();
    const int h = height();
    const QFontMetrics fm = painter.fontMetrics();
    const QString buttonText = tr("Add photos");
    const QString separator = tr("or");
    const QString hint = tr("Drag & drop");

    const QRect buttonBox = fm.boundingRect(QRect(0, 0, w, h), Qt::AlignHCenter | Qt::AlignTop, buttonText);
    const int aw = buttonBox.width();
    const int ah = buttonBox.height();

    const int ow = fm.horizontalAdvance(separator);
    // The separator is centred and both halves are placed from it. With a view of 800 by 600 and a
    // separator 20 wide, ox is 390 and oy is 327.
    const int ox = (w - ow) / 2;
    const int oy = h / 2 + 27;
    painter.setPen(m_normalPen);
    painter.drawText(QRect(ox, oy, ow, ah), Qt::AlignLeft | Qt::AlignTop, separator);

    const QRect textRect(ox - 48 - aw, oy, aw, ah);
    // Centres the icon over the text: with ox 390 and text 120 wide, the text starts at 222 and
    // the icon at 251. Its bottom edge meets the view's middle, 27 above the text.
    const QRect iconRect((2 * (ox - 79) - aw) / 2, oy - 88, 61, 61);
    m_buttonIcon->paint(&painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    painter.setPen(*m_buttonPen);
    QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    painter.drawText(QRectF(textRect), buttonText, option);
    // The union also covers the gap between icon and text, so a click there counts as the button.
    m_buttonRect = textRect.united(iconRect);

    const int hw = fm.horizontalAdvance(hint);
    const QRect hintRect(ox + ow - 1 + 48, oy, hw, ah);
    // This icon is 4 taller than the button's and starts 4 higher, so both end at the same height.
    const QRect hintIconRect((hintRect.left() + hintRect.right() - 68) / 2, oy - 92, 68, 65);
    m_hintIcon.paint(&painter, hintIconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    painter.setPen(*m_hintPen);
    painter.drawText(hintRect, Qt::AlignLeft | Qt::AlignTop, hint);
}
