#pragma once

#include <UtilsDllLumetrav1/VNBaseDialog.h>

#include <QSharedPointer>

#include <memory>

class ISettingsManager;

/// The preferences dialog: interface language, the processing device of the
/// learned methods, and the statistics opt-in (kept hidden). Nothing is
/// stored until Save; it deletes itself when it closes.
class CPreferencesDlg : public ORVO_Lumetrav1::CVNBaseDialog
{
    Q_OBJECT
public:
    CPreferencesDlg(QSharedPointer<ISettingsManager> settingsManager, QWidget* parent);
    ~CPreferencesDlg() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    /// Save: closes the dialog as accepted, then stores every setting.
    void accept() override;
    void onSendStatCheckBoxLinkActivated(QString link);

private:
    void fillDeviceCombo();
    void saveDevice();

    struct Private;
    std::unique_ptr<Private> d;
};
