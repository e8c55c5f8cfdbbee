#pragma once

#include "modules/qvStandalone/mainWindow/win-specific/WindowNCAreaHandler.h"

#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPen>

/// The main window's title bar and borders in the program's dark style.
class CQueueBrowserNCAreaPainter : public QObject, public IWindowNCAreaPainterCallback
{
    Q_OBJECT
public:
    /// `window` is the window whose title and maximised state are painted;
    /// the painter is its child.
    explicit CQueueBrowserNCAreaPainter(QWidget* window);

    QSize captionButtonSize(int part, const QSize& defaultSize) override;
    int captionButtonSpacing(int defaultSpacing) override;
    int captionMargin(bool forTitle) override;
    void paintPart(int part, QPainter* painter, const QRect& localRect, const QRect& screenRect,
                   const int& state) override;

    /// The icon mode a paint state shows.
    static QIcon::Mode iconMode(int state);
    static QIcon loadTitleBarIcon(const QString& name);

private:
    QWidget* m_window;
    QBrush m_background;
    QPen m_titlePen;
    QIcon m_close;
    QIcon m_minimize;
    QIcon m_maximize;
    QIcon m_restoreDown;
    QFont m_titleFont;
};
