#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

/// The first-run introduction. Showing it records, for this version, that
/// it was shown.
class OnboardingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OnboardingDialog(QWidget* parent = nullptr);
    ~OnboardingDialog() override;

    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_text;
    QPushButton* m_close;
};

/// Settings key: the dialog was shown for this version.
extern const QString kOnboardingWasShownKey;

/// True unless the preferences file sets "Onboarding/Disable" to anything
/// but "0".
bool isOnboardingEnabled();
