#pragma once

#include "modules/qvStandalone/fileModelView/views/FileDataModelView.h"

#include <QFont>
#include <QIcon>
#include <QPen>

/// The local-drive browser's grid. While it holds no photos it shows a
/// welcome screen with an "Add photos" button and a drag-and-drop hint, or,
/// after a scan whose photos a filter hides, a no-match message.
class CLocalDriveView : public CFileDataModelView
{
    Q_OBJECT
public:
    CLocalDriveView();

    void trackEmptyScreenCursor(const QPoint& pos) override;
    void emptyScreenClicked(const QPoint& pos) override;
    void paintEmptyScreen() override;
    void setScanState(int state) override;

    /// Whether the welcome screen with its button is what an empty grid shows.
    bool addPhotosScreenShown() const;
    /// The button's hit area as last painted.
    QRect buttonRect() const { return m_buttonRect; }
    /// Which of the three looks the button has: 0 idle, 1 hover, 2 pressed.
    int buttonLook() const;

signals:
    void openFolderRequest();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintAddPhotosScreen(QPainter& painter);

    QPen m_normalPen{QColor(0x78, 0x78, 0x78)};
    QPen m_hoverPen{QColor(0x44, 0x44, 0x44)};
    QPen m_pressedPen{QColor(0x33, 0x33, 0x33)};
    const QPen* m_buttonPen = &m_normalPen;
    const QPen* m_hintPen = &m_normalPen;
    QFont m_font;
    QIcon m_idleIcon;
    QIcon m_hoverIcon;
    QIcon m_downIcon;
    QIcon m_hintIcon;
    QIcon m_noPhotosIcon;
    const QIcon* m_buttonIcon = &m_idleIcon;
    QRect m_buttonRect;
    bool m_leftButtonDown = false;
};
