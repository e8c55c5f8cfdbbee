#pragma once

#include <QComboBox>

/// The combo box of the program's dialogs: the closed box elides its text at
/// the right, its tool tip carries the whole current text, and its list opens
/// in a frameless, translucent window so the style sheet's rounded corners
/// are not framed.
class RoundedCombo : public QComboBox
{
public:
    explicit RoundedCombo(QWidget* parent = nullptr);
    ~RoundedCombo() override;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
