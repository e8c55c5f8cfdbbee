/*
 * Holds the progress, the look and a cached stripe pixmap; the setters change the first two and
 * schedule a repaint.
 */
#pragma once

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QWidget>

/// A rounded progress bar whose filled part is striped diagonally in three
/// shades of blue.
class ProgressWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    /// Between 0 and 1.
    void setProgress(double progress);
    double progress() const { return m_progress; }
    void setCornerRadius(double radius);
    void setBackgroundBrush(const QBrush& brush);
    void setTrackBrush(const QBrush& brush);
    const QPixmap& fillPixmap() const { return m_fill; }

    // Redraws the stripes in the given colours; the next resize brings back the built-in blues.
    void updateProgressPixmap(const QColor& c1, const QColor& c2, const QColor& c3);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fillProgressPixmap(const QColor& color, int start, int step, int width,
                            QHash<int, QColor>& table) const;

    double m_progress = 0.0;
    double m_cornerRadius = 4.0;
    // Covers the whole widget, not just the filled part, and stays null until the first resize to
    // a non-empty size.
    QPixmap m_fill;
    QBrush m_background = Qt::transparent;
    QBrush m_track = QColor(0x3a, 0x3a, 0x3a);
};
