#pragma once

#include "UtilsDllLumetrav1/BaseButton.h"

namespace ORVO_Lumetrav1 {

/// A picture button with a text beside or under its picture.
class CIconTextButton : public CBaseButton
{
    Q_OBJECT

public:
    /// Where the text sits: 0 right of the picture, 1 under it, 2 left of it.
    enum IconTextStyle
    {
        IconBeforeText = 0,
        IconAboveText = 1,
        IconAfterText = 2
    };

    explicit CIconTextButton(QWidget* parent = nullptr);

    void setIconTextStyle(int style);
    int iconTextStyle() const { return m_style; }
    /// With an active text the text brightens on hover and press like the
    /// picture; otherwise it keeps its normal colour.
    void setTextIsActive(bool active);
    /// A text the button may show later (a toggled label): the size hint
    /// makes room for the wider of the two, so the layout does not jump.
    void setSecondText(const QString& text);
    QString secondText() const { return m_secondText; }
    /// Compact buttons put the text under the picture in a smaller font.
    void setCompactSize(bool compact);
    /// Room between picture and text.
    void setSpacing(int spacing);
    int spacing() const { return m_spacing; }

    /// The colour the text is drawn in now.
    virtual QColor currentTextColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Picture and text rectangles inside `area` for the current style.
    void layoutContent(const QRect& area, QRect* iconRect, QRect* textRect) const;
    QFont textFont() const;
    int effectiveStyle() const;

private:
    QSize contentSize(const QString& text) const;

    int m_style = IconBeforeText;
    bool m_textActive = false;
    bool m_compact = false;
    int m_spacing = 6;
    QString m_secondText;
};

} // namespace ORVO_Lumetrav1
