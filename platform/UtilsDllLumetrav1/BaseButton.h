#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QStringList>
#include <QVector>

namespace ORVO_Lumetrav1 {

/// A button drawn from pictures: one picture per state (normal, hover,
/// disabled, pressed) and the same four for the checked state. Missing
/// pictures fall back to the normal one of the same check state, then to the
/// unchecked ones; a checked button without checked pictures shows its
/// pressed picture.
class CBaseButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    enum IconState
    {
        Normal = 0,
        Hover,
        Disabled,
        Pressed,
        CheckedNormal,
        CheckedHover,
        CheckedDisabled,
        CheckedPressed
    };

    explicit CBaseButton(QWidget* parent = nullptr);

    /// Sets the eight pictures (resource or file paths; empty for none). A
    /// path that does not load is logged and left empty.
    void changeIcons(const QString& normal, const QString& hover, const QString& disabled,
                     const QString& pressed, const QString& checkedNormal = QString(),
                     const QString& checkedHover = QString(), const QString& checkedDisabled = QString(),
                     const QString& checkedPressed = QString());
    /// Forgets that the mouse is over the button (for buttons that move away
    /// from under a still cursor).
    void clearHoverState();
    bool isHovered() const { return m_hovered; }

    /// Draws the button at 40 % of its opacity while disabled.
    void setTransparentWhenDisabledState(bool transparent);
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

    /// The picture state the button shows now.
    IconState currentIconState() const;
    /// The picture shown now (possibly a fall-back), null when none is set.
    QIcon currentIcon() const;
    QString iconPath(IconState state) const { return m_paths.value(state); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    /// Opacity the painter uses, disabled dimming included.
    qreal effectiveOpacity() const;

private:
    QVector<QIcon> m_icons;
    QVector<QString> m_paths;
    bool m_hovered = false;
    bool m_transparentWhenDisabled = false;
    qreal m_opacity = 1.0;
};

} // namespace ORVO_Lumetrav1
