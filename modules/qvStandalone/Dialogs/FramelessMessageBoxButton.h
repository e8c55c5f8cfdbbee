#pragma once

#include <QPushButton>

/// The role of a message-box button; at most one button per role in a box.
enum class FramelessMessageBoxButtonRole : int
{
    NoRole = 0,
    ShowInShellRole = 1,
    CloseRole = 2,
    OkRole = 3,
    ViewResultsRole = 4,
    ExportRole = 5,
};

/// A message-box button with a role, a text to show once clicked, and the
/// style-sheet states "DisabledState" and "ClickedState".
class FramelessMessageBoxButton : public QPushButton
{
    Q_OBJECT

public:
    FramelessMessageBoxButton(const QString& text, QWidget* parent, FramelessMessageBoxButtonRole role);
    ~FramelessMessageBoxButton() override;

public slots:
    void setDisabledState(bool st);
    void setClickedState();
    void setClickedText(const QString& txt);
    FramelessMessageBoxButtonRole role() const { return m_role; }
    void onButtonClicked();

private:
    void repolish();

    QString m_clickedText;
    FramelessMessageBoxButtonRole m_role;
};
