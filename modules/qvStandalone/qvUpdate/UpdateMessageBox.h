#pragma once

#include <QDialog>

/// The small frameless box of an update check's outcome: a title, a
/// centred text and an "OK" button ("pbClose").
class CUpdateMessageBox : public QDialog
{
    Q_OBJECT
public:
    /// `information` picks the done-check icon, else the alert icon.
    CUpdateMessageBox(QWidget* parent, const QString& title, const QString& text, bool information);
};

/// Registers the icons of the update dialog and boxes (a static library's resources).
void initUpdateResources();
