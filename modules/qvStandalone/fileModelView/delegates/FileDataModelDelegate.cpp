/*
 * Draws the cells of the photo grid and answers their tool-tips. paint sends each index to
 * paintPhoto or paintHeader, depending on whether the model gives it an effective path. The static
 * rectangle helpers derive all positions from the cell, and helpEvent tests the cursor against the
 * same helpers, so a tip stays over the icon it belongs to when a helper changes. Subclasses vary
 * the badge, progress colour, overlay and status tip through virtual methods. Everything shown is
 * read from model roles at paint time; the delegate itself holds only pens, brushes, fonts and
 * icons.
 */
#include "modules/qvStandalone/fileModelView/delegates/FileDataModelDelegate.h"

#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmap.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

// Outside any namespace, as Qt requires.
static void initFileBrowserViewsResources()
{
    Q_INIT_RESOURCE(fileBrowserViews);
}

namespace {
const char kSource[] = "FileDataModelDelegate.cpp";
// Passed to ORVO_ASSERT as a fixed line number, so it does not follow the code when lines move.
constexpr int kOneImageAssertLine = 203;
constexpr int kBadgeSide = 38;
constexpr int kFoldZoneWidth = 30;
const QSize kFoldIconSize(20, 20);

const QIcon& checkMarkIcon()
{
    // Created on first use and shared by all delegates. A global QIcon would be built before the
    // application object and before the constructor has registered the resources.
    static const QIcon icon(QStringLiteral(":/icons/processingStatus/selected_checkmark.svg"));
    return icon;
}

QIcon groupIcon(const QString& stem)
{
    // The modes stand for pressed (Selected), hovered (Active) and idle (Normal). All three images
    // are added for state On, so paintHeader has to paint with On as well.
    QIcon icon;
    const QString base = QStringLiteral(":/icons/buttons/expand_collapse/") + stem;
    icon.addFile(base + QStringLiteral("_down.svg"), QSize(), QIcon::Selected, QIcon::On);
    icon.addFile(base + QStringLiteral("_hover.svg"), QSize(), QIcon::Active, QIcon::On);
    icon.addFile(base + QStringLiteral("_idle.svg"), QSize(), QIcon::Normal, QIcon::On);
    return icon;
}

// The labels a maker-note processing key adds to "Processed"; all empty.
const char* const kProcessingKeyLabels[4] = {"", "", "", ""};

QString translated(const char* text)
{
    return QCoreApplication::translate("CFileDataModelDelegate", text);
}
} // namespace

CFileDataModelDelegate::CFileDataModelDelegate(const QString& processedBadgePath)
    : CKestrelDelegate(nullptr), m_hoverBrush(QColor(QStringLiteral("#2d2d2d"))),
      m_headerTextPen(QColor(QStringLiteral("#999999"))), m_headerLinePen(QColor(QStringLiteral("#2f2f2f"))),
      m_captionPen(QColor(QStringLiteral("#797979"))), m_progressBrush(QColor(QStringLiteral("#31ddd3"))),
      m_dimmingBrush(QColor(0, 0, 0, 128))
{
    // The static makes registration run once per process, however many delegates are built. It
    // comes before the icons because their paths point into these resources.
    static const bool resourcesReady = (initFileBrowserViewsResources(), true);
    Q_UNUSED(resourcesReady)
    m_enlargeIcon.addFile(QStringLiteral(":/icons/FilePreview/preview_icon.svg"), QSize(), QIcon::Normal,
                          QIcon::On);
    m_enlargeIcon.addFile(QStringLiteral(":/icons/FilePreview/preview_icon_down.svg"), QSize(), QIcon::Active,
                          QIcon::On);
    m_processedBadge = QIcon(processedBadgePath);
    m_errorIcon = QIcon(QStringLiteral(":/icons/processingStatus/error_thumbnail_icon.svg"));
    m_notAvailableIcon = QIcon(QStringLiteral(":/icons/FilePreview/image_not_available_thumbnail_icon.svg"));
    m_headerFont = QFont(QStringLiteral("Roboto-Regular"));
    m_headerFont.setPixelSize(12);
    m_captionFont = QFont(QStringLiteral("Roboto-Regular"));
    m_captionFont.setPixelSize(11);
    m_closedGroupIcon = groupIcon(QStringLiteral("closed"));
    m_openGroupIcon = groupIcon(QStringLiteral("open"));
}

QRect CFileDataModelDelegate::innerRect(const QRect& cell)
{
    // For a 200 by 200 cell at the origin this covers pixels 4 to 196 both ways, 193 on a side.
    return cell.adjusted(4, 4, -3, -3);
}

QRect CFileDataModelDelegate::badgeRect(const QRect& cell)
{
    const QRect a = innerRect(cell);
    return QRect(a.left() + 1, a.top() + 1, kBadgeSide, kBadgeSide);
}

QRect CFileDataModelDelegate::enlargeRect(const QRect& cell)
{
    const QRect a = innerRect(cell);
    // In the same 200-pixel cell the icon starts at 196 - 41 = 155 and ends at 192, just inside
    // the lower right corner.
    return QRect(a.right() - 41, a.bottom() - 41, kBadgeSide, kBadgeSide);
}

QRect CFileDataModelDelegate::thumbnailBox(const QRect& cell)
{
    return cell.adjusted(38, 38, -38, -38);
}

// With a 200-pixel cell the box is 124 by 124 and starts at 38. A 400 by 300 pixmap scales to 124
// by 93, and half of the 31 spare rows rounds to 16, so the result starts at (38, 54).
QRect CFileDataModelDelegate::thumbnailRect(const QRect& cell, const QSize& pixmapSize)
{
    if (pixmapSize.isEmpty())
        return QRect();
    const QRect box = thumbnailBox(cell);
    // A photo a hundred and more times wider than high keeps a line.
    const QSize size = pixmapSize.scaled(box.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(box.left() + qRound((box.width() - size.width()) / 2.0),
                 box.top() + qRound((box.height() - size.height()) / 2.0), size.width(), size.height());
}

QRect CFileDataModelDelegate::checkMarkRect(const QRect& cell)
{
    return QRect(cell.right() - 32, cell.top() + 4, 28, 28);
}

QRect CFileDataModelDelegate::errorMarkRect(const QRect& cell)
{
    const QRect a = innerRect(cell);
    return QRect(a.left() + (a.width() - 44) / 2, a.top() + (a.height() - 38) / 2, 44, 38);
}

QRect CFileDataModelDelegate::foldZoneRect(const QRect& header)
{
    return QRect(header.left(), header.top(), kFoldZoneWidth, header.height());
}

QString CFileDataModelDelegate::statusToolTip(const QModelIndex& index) const
{
    int status = index.data(ProcessingStatusRole).toInt();
    // A photo with a processed file on record counts as processed even if its status was never
    // raised, which matches the badge choice in statusIcon.
    if (status == ItemNotProcessed && !index.data(ProcessedPathRole).toString().isEmpty())
        status = ItemProcessed;
    return toolTip(status, index);
}

QIcon CFileDataModelDelegate::statusIcon(int status, bool hasProcessedPath) const
{
    // A photo being processed again keeps the badge of its earlier result; toolTip gives no text
    // for that status.
    if (((status == ItemNotProcessed || status == ItemProcessing) && hasProcessedPath) ||
        status == ItemProcessed)
        return m_processedBadge;
    return QIcon();
}

// The status is ignored here. An override has to return a brush that outlives the call, such as a
// member, because the result is a reference.
const QBrush& CFileDataModelDelegate::progressBrush(int) const
{
    return m_progressBrush;
}

// Called after the badge and before the check mark, outside any state saver, so an override has to
// put back the painter state it changes and choose its own font.
void CFileDataModelDelegate::paintOverlay(QPainter*, const QModelIndex&, const QStyleOptionViewItem&) const {}

QString CFileDataModelDelegate::toolTip(int status, const QModelIndex& index)
{
    if (status != ItemProcessed)
        return QString();
    const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
    if (!item) {
        ORVO_LOG('E', "CFileDataModelDelegate::toolTip"
                          << ":: could not get data for file, yet we are in ConveringFinished");
        return QString();
    }
    QString text = translated("Processed");
    // The key comes from the item itself if the database knows it, otherwise from a buddy the
    // database does not know. In the remaining cases it stays -1, which is logged and leaves the
    // plain "Processed" text.
    int key = -1;
    if (item->knownInCameraDatabase) {
        key = item->makerNoteProcessingKey;
    } else {
        const QSharedPointer<CFileItem> buddy = item->currentBuddy();
        if (buddy && !buddy->knownInCameraDatabase)
            key = buddy->makerNoteProcessingKey;
    }
    if (key >= 0 && key < 4) {
        text += QLatin1Char(' ') + translated(kProcessingKeyLabels[key]);
    } else {
        ORVO_LOG('E', "CFileDataModelDelegate::toolTip"
                          << ":: processing completed status not set, yet we are in ConvertingFinished for "
                          << item->attribute(faSourcePath).toString());
    }
    return text;
}

void CFileDataModelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!painter || !index.isValid() || option.rect.width() < 0 || option.rect.height() < 0)
        return;
    // Validity decides, not content: an empty path string still counts as a photo, so the model
    // must return an invalid variant for header rows.
    if (index.data(EffectivePathRole).isValid())
        paintPhoto(painter, option, index);
    else
        paintHeader(painter, option, index);
}

// Paints from back to front: background, selection frame, thumbnail or placeholder, caption,
// enlarge icon, badge and error mark, overlay, check mark. Moving a step changes what covers what.
void CFileDataModelDelegate::paintPhoto(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    const QRect r = option.rect;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const int status = index.data(ProcessingStatusRole).toInt();
    const int thumbnailState = index.data(ThumbnailStateRole).toInt();

    {
        PainterStateSaver saver(painter);
        painter->setPen(Qt::NoPen);
        painter->fillRect(r, hovered && enabled ? m_hoverBrush : backgroundBrush());
    }
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so in a 200-pixel
    // cell the frame runs from 2 to 197 and leaves two pixels free on each side.
    if (option.state & QStyle::State_Selected)
        drawFrame(painter, QRectF(r.adjusted(2, 2, -3, -3)));

    // Stays null when loading failed or no pixmap has arrived, and the caption is then left out.
    QRect thumbnail;
    if (thumbnailState == tlsFailed) {
        const QRect box = thumbnailBox(r);
        const QRect iconRect(box.left() + (box.width() - 46) / 2, box.top() - 5 + (box.height() - 54) / 2, 46,
                             54);
        const QPainter::RenderHints hints = painter->renderHints();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        ORVO_ASSERT(m_notAvailableIcon.availableSizes().size() <= 1, kSource, kOneImageAssertLine,
                    "Only one image should be stored in the icon!");
        m_notAvailableIcon.paint(painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        painter->setRenderHints(hints);
        // The call above can only switch hints on. This one switches smoothing off again if it was
        // off before; if it was on, the mask is empty and nothing changes.
        painter->setRenderHints(~hints & QPainter::SmoothPixmapTransform, false);
    } else {
        const QVariant decoration = index.data(Qt::DecorationRole);
        const QPixmap pixmap = decoration.value<QPixmap>();
        if (!pixmap.isNull()) {
            thumbnail = thumbnailRect(r, pixmap.size());
            PainterStateSaver saver(painter);
            const QPainter::RenderHints hints = painter->renderHints();
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            QRectF target(thumbnail);
            bool converted = false;
            // The fade drives both size and opacity: at 0.5 a 124 by 93 thumbnail is drawn at
            // about half that size around the same centre, half transparent. A value that is not a
            // number counts as 0, and drawPixmapInRect then draws nothing. The unscaled rectangle
            // is kept for the caption, so the name does not move during the animation.
            double fade = index.data(ThumbnailAnimationRole).toDouble(&converted);
            if (!converted)
                fade = 0.0;
            if (!qFuzzyCompare(fade, 1.0)) {
                const QPointF centre = target.center();
                target.setSize(target.size() * fade);
                target.moveCenter(centre);
                painter->setOpacity(fade);
            }
            drawPixmapInRect(painter, target, pixmap, Qt::KeepAspectRatio);
            // Half-transparent black marks a disabled cell or a photo with an error.
            if (!enabled || index.data(ErrorCodeRole).toInt() != 0)
                painter->fillRect(target, m_dimmingBrush);
            if (status == ItemProcessing) {
                double progress = index.data(ProcessingProgressRole).toDouble();
                if (progress != 0.0)
                    progress = qBound(0.0, progress, 1.0);
                if (progress > 0.0) {
                    const QRect rounded = target.toRect();
                    painter->setPen(Qt::NoPen);
                    painter->setBrush(progressBrush(status));
                    painter->drawRect(
                        QRectF(rounded.left(), rounded.bottom(), rounded.width() * progress, 1));
                }
            }
            painter->setRenderHints(hints);
            painter->setRenderHints(~hints & QPainter::SmoothPixmapTransform, false);
        }
    }

    if (!thumbnail.isNull()) {
        PainterStateSaver saver(painter);
        painter->setPen(m_captionPen);
        painter->setFont(m_captionFont);
        const QFontMetrics metrics(m_captionFont);
        const QRect caption(thumbnail.left(), thumbnail.bottom() + 5, thumbnail.width(), metrics.height());
        const QString name = QFileInfo(index.data(EffectivePathRole).toString()).fileName();
        painter->drawText(caption, Qt::AlignCenter,
                          metrics.elidedText(name, Qt::ElideMiddle, caption.width()));
    }

    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (enabled && hovered && thumbnailState != tlsFailed &&
        !index.data(ExistingFileRole).toString().isEmpty() && view && view->viewport()) {
        const QRect box = enlargeRect(r);
        // Cell rectangles are in viewport coordinates, so the global cursor position has to be
        // mapped before the comparison.
        const QPoint cursor = view->viewport()->mapFromGlobal(QCursor::pos());
        m_enlargeIcon.paint(painter, box, Qt::AlignCenter,
                            box.contains(cursor) ? QIcon::Active : QIcon::Normal, QIcon::On);
    }

    const QIcon badge = statusIcon(status, !index.data(ProcessedPathRole).toString().isEmpty());
    const int error = index.data(ErrorCodeRole).toInt();
    if (error != 0 || !badge.isNull()) {
        PainterStateSaver saver(painter);
        painter->setPen(Qt::NoPen);
        // With an error and no badge the icon is null, and painting it draws nothing.
        badge.paint(painter, badgeRect(r), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        if (error != 0)
            m_errorIcon.paint(painter, errorMarkRect(r), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }

    paintOverlay(painter, index, option);

    // The mark also shows on photos being processed, whether or not they are selected.
    if ((option.state & QStyle::State_Selected) || status == ItemProcessing) {
        const QIcon& mark = checkMarkIcon();
        if (!mark.isNull()) {
            PainterStateSaver saver(painter);
            painter->setPen(Qt::NoPen);
            mark.paint(painter, checkMarkRect(r), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        }
    }
}

void CFileDataModelDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const QRect r = option.rect;
    {
        PainterStateSaver saver(painter);
        painter->fillRect(r, (option.state & QStyle::State_MouseOver) ? m_hoverBrush : backgroundBrush());
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Without a view the cursor cannot be mapped, and the row stays plain background.
    if (!view)
        return;
    const QPoint cursor = view->viewport()->mapFromGlobal(QCursor::pos());
    const QRect zone = foldZoneRect(view->visualRect(index).isValid() ? view->visualRect(index) : r);

    // A missing check state reads as 0, which is Unchecked, and gives the closed icon.
    const QIcon& icon =
        index.data(Qt::CheckStateRole).toInt() != Qt::Unchecked ? m_openGroupIcon : m_closedGroupIcon;
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    // A single available size is used as it is; with none or several the icon is drawn at 20 by
    // 20.
    const QSize iconSize = sizes.size() == 1 ? sizes.first() : kFoldIconSize;
    QRect iconRect(QPoint(0, 0), iconSize);
    iconRect.moveCenter(zone.center());
    QIcon::Mode mode = QIcon::Normal;
    // The pressed image needs the left button held while the cursor is in the fold zone; elsewhere
    // on the row the icon stays idle.
    if (zone.contains(cursor))
        mode = (QGuiApplication::mouseButtons() & Qt::LeftButton) ? QIcon::Selected : QIcon::Active;
    icon.paint(painter, iconRect, Qt::AlignCenter, mode, QIcon::On);

    PainterStateSaver saver(painter);
    painter->setPen(index.data(HeaderCheckedRole).toBool() ? highlightPen() : m_headerTextPen);
    painter->setFont(m_headerFont);
    painter->drawText(r.adjusted(zone.width(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->setPen(m_headerLinePen);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
}

bool CFileDataModelDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                       const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view)
        return false;
    const QPoint cursor = view->viewport()->mapFromGlobal(QCursor::pos());
    const QRect r = view->visualRect(index);
    // The badge area is tested first. If it has no status text, the event goes on to the base
    // class, which shows the model's own tip.
    if (badgeRect(r).contains(cursor)) {
        const QString text = statusToolTip(index);
        if (!text.isEmpty()) {
            QToolTip::showText(QCursor::pos(), text, view);
            // Returning true stops the base class from replacing this tip with the model's.
            return true;
        }
    } else if (enlargeRect(r).contains(cursor) && index.data(ThumbnailStateRole).toInt() != tlsFailed &&
               index.data(ProcessingStatusRole).toInt() != ItemProcessing &&
               !index.data(ExistingFileRole).toString().isEmpty() && (option.state & QStyle::State_Enabled)) {
        QToolTip::showText(QCursor::pos(), translated("Enlarge"), view);
        return true;
    }
    return CKestrelDelegate::helpEvent(event, view, option, index);
}
