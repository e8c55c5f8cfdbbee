#pragma once

#include "modules/qvStandalone/Dialogs/BaseDialog.h"
#include "modules/qvStandalone/Dialogs/FramelessMessageBoxButton.h"

#include <QMargins>
#include <QPointer>
#include <QStringList>

#include <memory>

/// The program's message box: a header with an icon and a title, a message
/// area, and role-keyed buttons that call a receiver's slot. Built by the
/// factories, given buttons, run with exec() and read with clickedButton().
class FramelessMessageBox : public CBaseDialog
{
    Q_OBJECT

public:
    /// What addButton needs to make one button.
    struct Button
    {
        QString text;
        QString objectName;
        QPointer<QObject> receiver;
        const char* member = nullptr;
        FramelessMessageBoxButtonRole role = FramelessMessageBoxButtonRole::NoRole;
        /// 1: right-hand group (CloseRole: end of the header row); else left.
        int alignment = 1;
    };

    explicit FramelessMessageBox(QWidget* parent);
    ~FramelessMessageBox() override;

    /// A warning box (alert sign), owned by the caller.
    static FramelessMessageBox* createWarning(QWidget* parent, const QString& title, const QString& message,
                                              const QString& messageStyleSheet,
                                              const QString& additionalMessage,
                                              const QString& additionalStyleSheet,
                                              const QStringList& warningItems, Qt::Alignment alignment);
    /// An information box (check mark), owned by the caller.
    static FramelessMessageBox* createInformation(QWidget* parent, const QString& title,
                                                  const QString& message, Qt::Alignment buttonsAlignment,
                                                  Qt::Alignment messageAlignment);

    /// The new button, or null when its role is 0 or already taken.
    FramelessMessageBoxButton* addButton(const Button& button);
    int exec() override;
    FramelessMessageBoxButton* clickedButton() const;
    void setMessageMargins(const QMargins& margins);
    bool isEscapePressed() const;
    bool isForceClosed() const;

    /// The button of a role, or null.
    FramelessMessageBoxButton* button(FramelessMessageBoxButtonRole role) const;

signals:
    void shown();

public slots:
    void forceClose();
    void onButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void commonConstruction(const QString& iconPath, const QString& title, Qt::Alignment buttonsAlignment);

    struct Private;
    std::unique_ptr<Private> d;
};
