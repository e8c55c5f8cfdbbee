#pragma once

#include "modules/qvStandalone/Dialogs/BaseDialog.h"

class QLabel;
class QPushButton;

/// Asks the user to confirm that the selected photos leave the program's
/// list (never the disk).
class CRemovePhotosDialog : public CBaseDialog
{
    Q_OBJECT

public:
    CRemovePhotosDialog(int count, QWidget* parent);

    QLabel* headerLabel() const { return m_header; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLabel* m_header;
    QLabel* m_message;
    QPushButton* m_cancel;
    QPushButton* m_remove;
};
