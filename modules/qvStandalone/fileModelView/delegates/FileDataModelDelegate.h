#pragma once

#include "modules/qvStandalone/fileModelView/delegates/KestrelDelegate.h"

#include <QFont>
#include <QIcon>

/// Paints a cell of the browser grid (thumbnail or placeholder, file name,
/// enlarge icon, processing badge, error mark, progress line, check mark)
/// and the date header rows with their fold icon.
class CFileDataModelDelegate : public CKestrelDelegate
{
    Q_OBJECT
public:
    explicit CFileDataModelDelegate(const QString& processedBadgePath);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    virtual QString statusToolTip(const QModelIndex& index) const;
    virtual QIcon statusIcon(int status, bool hasProcessedPath) const;
    virtual const QBrush& progressBrush(int status) const;
    virtual void paintOverlay(QPainter* painter, const QModelIndex& index,
                              const QStyleOptionViewItem& option) const;

    /// The status tool-tip: "Processed" for status 2, else empty.
    static QString toolTip(int status, const QModelIndex& index);

    // Cell geometry, from the row's rectangle.
    static QRect innerRect(const QRect& cell);
    static QRect badgeRect(const QRect& cell);
    static QRect enlargeRect(const QRect& cell);
    static QRect thumbnailBox(const QRect& cell);
    /// The thumbnail fitted into the thumbnail box; null for an empty size.
    static QRect thumbnailRect(const QRect& cell, const QSize& pixmapSize);
    static QRect checkMarkRect(const QRect& cell);
    static QRect errorMarkRect(const QRect& cell);
    /// The header's fold-icon zone: its leftmost 30 pixels.
    static QRect foldZoneRect(const QRect& header);

private:
    void paintPhoto(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QBrush m_hoverBrush;
    QPen m_headerTextPen;
    QPen m_headerLinePen;
    QPen m_captionPen;
    QBrush m_progressBrush;
    QBrush m_dimmingBrush;
    QIcon m_enlargeIcon;
    QIcon m_processedBadge;
    QIcon m_errorIcon;
    QIcon m_notAvailableIcon;
    QFont m_headerFont;
    QFont m_captionFont;
    QIcon m_closedGroupIcon;
    QIcon m_openGroupIcon;
};
