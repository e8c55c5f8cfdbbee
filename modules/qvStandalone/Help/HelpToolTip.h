#pragma once

#include <QBrush>
#include <QObject>

#include <memory>

class ToolTipAction;
class QWidget;

namespace ORVO_Lumetrav1 {
class CIconViewer;
class CBalloonMenu;
} // namespace ORVO_Lumetrav1

/// Turns a small help icon into a hover help: while the mouse moves over the
/// icon of the active window a balloon opens with the action's rich text and
/// the icon shows its active picture. One help balloon is open at a time in
/// the whole process.
class HelpToolTip : public QObject
{
    Q_OBJECT

public:
    HelpToolTip(ORVO_Lumetrav1::CIconViewer* icon, QWidget* anchor, ToolTipAction* action,
                const QString& idleIcon, const QString& hoverIcon);
    ~HelpToolTip() override;

    void setBackgroundBrush(const QBrush& brush);
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// Whether any help balloon is open.
    static bool isAnyOpen();
    ORVO_Lumetrav1::CBalloonMenu* balloon() const;

signals:
    void aboutToBeShown();
    void aboutToBeHide();

public slots:
    void enableEventFilter(bool enable);
    virtual void hide();
    virtual void show();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
