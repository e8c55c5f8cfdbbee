#pragma once

#include "modules/qvStandalone/Dialogs/FramelessMessageBoxButton.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

/// Base of the program's own dialogs: frameless, optionally translucent so
/// that the dialog paints its own rounded frame, sized to its content and
/// centred on its parent's screen when first shown.
class CBaseDialog : public QDialog
{
    Q_OBJECT

public:
    CBaseDialog(QWidget* parent, bool translucent);
    ~CBaseDialog() override;

    int exec() override;

protected:
    void showEvent(QShowEvent* event) override;
    /// Draws the rounded dark frame of a translucent dialog.
    void paintEvent(QPaintEvent* event) override;

    /// Role to button, for subclasses that keep role-keyed buttons.
    QHash<int, QPointer<FramelessMessageBoxButton>> m_buttons;
    bool m_firstShow = true;
};
