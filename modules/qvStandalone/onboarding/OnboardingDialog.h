#pragma once

#include <UtilsDllLumetrav1/VNBaseDialog.h>

#include <memory>

class MultiresPixmapLabel;

namespace Ui {
class OnboardingDialog;
}

/// The introduction tour: welcome, Noctis, optical modules and the workflow,
/// with before/after pictures that the apply buttons switch. Start-up shows it
/// once per version; the help menu shows it on request.
class OnboardingDialog : public ORVO_Lumetrav1::CVNBaseDialog
{
    Q_OBJECT
public:
    explicit OnboardingDialog(QWidget* parent);
    ~OnboardingDialog() override;

    /// The form's widgets (for the tests and the viewer).
    Ui::OnboardingDialog* form() const { return ui; }

public slots:
    /// Shows page `pageIndex` (clamped at 0); an index past the last page closes the dialog.
    void setPageIndex(int pageIndex);
    void nextPage();
    void backPage();
    void onCurrentPageIndexChanged(int pageIndex);
    void undoNoctis();
    void applyNoctis();
    void undoOpticalModules();
    void applyOpticalModules();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initImages();
    void showPictures(int first, int last, int index);

    Ui::OnboardingDialog* ui;
    int m_previousPageIndex = 0;
};

/// Settings key: the dialog was shown for this version.
extern const QString kOnboardingWasShownKey;

/// True unless the preferences file sets "Onboarding/Disable" to anything but "0".
bool isOnboardingEnabled();
/// Whether the dialog was shown for this version.
bool wasOnboardingShown();
/// Records that the dialog was shown for this version.
void setOnboardingShown();
