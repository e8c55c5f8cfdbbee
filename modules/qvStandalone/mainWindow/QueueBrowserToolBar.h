#pragma once

#include <QBrush>
#include <QPen>
#include <QWidget>

/// The plain dark strip behind the browser page's tool bars, with a thin
/// line along its top and bottom edges.
class CQueueBrowserToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit CQueueBrowserToolBar(QWidget* parent = nullptr);

    void hideBottomLine();
    bool hasTopLine() const { return m_topLine; }
    bool hasBottomLine() const { return m_bottomLine; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_background;
    QPen m_linePen;
    bool m_topLine = true;
    bool m_bottomLine = true;
};
