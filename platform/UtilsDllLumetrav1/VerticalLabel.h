#pragma once

#include <QString>
#include <QWidget>

namespace ORVO_Lumetrav1 {

/// A one-line text written from bottom to top, for narrow side bars. Font
/// and colour come from the widget's font and palette (and style sheet).
class CVerticalLabel : public QWidget
{
    Q_OBJECT
public:
    explicit CVerticalLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    /// Gap between the left edge and the text line.
    void setLeftMargin(int margin);
    /// Gap between the top edge and the end of the text.
    void setTopMargin(int margin);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_leftMargin = 0;
    int m_topMargin = 0;
};

} // namespace ORVO_Lumetrav1
