#pragma once

#include <UtilsDllLumetrav1/VNBaseDialog.h>

#include <memory>

class QLabel;
class QPushButton;
class QTextBrowser;

/// The update dialog: release notes and three ways out (update now, skip
/// this version, remind me later). Each way out emits its signal, then
/// accepts; the close button rejects.
class KestrelConnectionUpdateDialog : public ORVO_Lumetrav1::CVNBaseDialog
{
    Q_OBJECT
public:
    explicit KestrelConnectionUpdateDialog(QWidget* parent);
    ~KestrelConnectionUpdateDialog() override;

    void setReleaseNotes(const QString& notes);

signals:
    void startUpdate();
    void skip();
    void remindLater();

private:
    struct Form;
    std::unique_ptr<Form> ui;
};
