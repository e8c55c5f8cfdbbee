#pragma once

#include "UtilsDllLumetrav1/IconTextButton.h"

namespace ORVO_Lumetrav1 {

/// The prominent call-to-action button: a filled, rounded accent face with
/// its picture and text.
class CBigButton : public CIconTextButton
{
    Q_OBJECT
    Q_PROPERTY(int textPosition READ textPosition WRITE setTextPosition)

public:
    explicit CBigButton(QWidget* parent = nullptr);

    /// Where the text sits relative to the picture: 0 beside it (right),
    /// 2 under it, 1 beside it on the left.
    void setTextPosition(int position);
    int textPosition() const { return m_textPosition; }

    QSize sizeHint() const override;
    QColor currentTextColor() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_textPosition = 0;
};

} // namespace ORVO_Lumetrav1
