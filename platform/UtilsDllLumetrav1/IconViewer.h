#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace ORVO_Lumetrav1 {

/// Shows one picture, fed as an icon or a pixmap (also through the
/// properties "icon" and "pixmap"). The picture is drawn centred at its
/// mandatory size when one is set, else at the size it has (an icon without
/// a size of its own fills the widget; never larger than the widget); with expanded content it fills the
/// widget, keeping its aspect ratio unless the mode says otherwise.
class CIconViewer : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon)
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)
    Q_PROPERTY(bool expandContent READ expandContent WRITE setExpandContent)
    Q_PROPERTY(QSize mandatoryImageSize READ mandatoryImageSize WRITE setMandatoryImageSize)

public:
    explicit CIconViewer(QWidget* parent = nullptr);

    void setIcon(const QIcon& icon);
    /// Loads the picture at `path` (drawn at the size the file gives when no
    /// other size applies); a missing one is logged and shows nothing.
    void setIcon(const QString& path);
    QIcon icon() const { return m_icon; }
    void setPixmap(const QPixmap& pixmap);
    QPixmap pixmap() const { return m_pixmap; }

    void setMandatoryImageSize(const QSize& size);
    QSize mandatoryImageSize() const { return m_mandatorySize; }
    void setExpandContent(bool expand);
    bool expandContent() const { return m_expand; }
    void setAspectRatioMode(Qt::AspectRatioMode mode);

    /// Where the picture is drawn, in widget coordinates.
    QRect imageRect() const;
    bool hasImage() const { return !m_icon.isNull() || !m_pixmap.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize naturalSize() const;

    QIcon m_icon;
    QPixmap m_pixmap;
    QSize m_mandatorySize;
    QSize m_pictureSize;
    bool m_expand = false;
    Qt::AspectRatioMode m_aspectMode = Qt::KeepAspectRatio;
};

} // namespace ORVO_Lumetrav1
