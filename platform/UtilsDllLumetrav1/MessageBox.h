#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QDialogButtonBox;
class QLabel;

namespace ORVO_Lumetrav1 {

/// The program's modal message box: an icon, a heading, a rich text and its
/// buttons.
class CMessageBox : public QDialog
{
    Q_OBJECT
public:
    explicit CMessageBox(QWidget* parent = nullptr);

    /// Tells the user the operating system must be updated; one OK button.
    int showOSUpdateIsRequired(const QString& heading, const QString& text, const QString& icon);

    /// Shows `text` with a "Don't show this again" box. Once the box was
    /// ticked (remembered in the settings store under `key`) nothing is shown
    /// and QDialog::Accepted is returned at once.
    int showMessageBoxWithDontShowCheckbox(const QString& text, const QString& icon, const QString& key);

    /// Asks a yes/no question; `defaultButton` is QDialogButtonBox::Yes or
    /// QDialogButtonBox::No. True for yes. `title` is the box's title and
    /// heading, unless it is written as a name in code ("mbCloseMainWindow"):
    /// the box is then titled like its window and shows no heading.
    static bool yesNoMessage(QWidget* parent, const QString& title, const QString& text, int defaultButton);
    /// A modal box with an error or warning sign, `text` and one OK button.
    /// `buttons` is a QDialogButtonBox::StandardButtons value; 0 means OK.
    static int critical(QWidget* parent, const QString& text, int buttons);
    static int warning(QWidget* parent, const QString& text, int buttons);

private:
    static int showSimple(QWidget* parent, const QString& text, const QString& icon, int buttons);
    void setContent(const QString& heading, const QString& text, const QString& icon);

    QLabel* m_icon;
    QLabel* m_heading;
    QLabel* m_text;
    QCheckBox* m_dontShow;
    QDialogButtonBox* m_buttons;
};

} // namespace ORVO_Lumetrav1
