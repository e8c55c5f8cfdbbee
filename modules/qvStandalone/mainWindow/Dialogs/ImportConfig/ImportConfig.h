#pragma once

#include "modules/qvStandalone/Dialogs/BaseDialog.h"
#include "modules/qvStandalone/processManager/ProcessManagerUtils.h"

#include <OrvoFramework/FileFormat.h>

#include <QSharedPointer>

#include <memory>

class ISettingsManager;
class QLabel;

/// The processing-options dialog: how many photos, which method (HQ, Stilla,
/// Noctis), which output format and JPEG quality, which destination folder;
/// the estimated time of the choice, and help balloons on each choice.
class CImportConfig : public CBaseDialog
{
    Q_OBJECT

public:
    CImportConfig(QSharedPointer<ISettingsManager> settingsManager, int photoCount, double megapixels,
                  ProcessingOptions defaultMode, Orvo::FileFormat defaultFormat, QWidget* parent);
    ~CImportConfig() override;

    int exec() override;

    /// The stored method (0 HQ, 1 Stilla, 2 Noctis); 2 when none or an
    /// unknown value is stored.
    static int defaultProcessingOption();
    /// JPEG (0) when JPEG was chosen last, else DNG (3).
    static Orvo::FileFormat defaultOutputFileFormat();

    int processingOption() const;
    int outputFileFormat() const;
    int jpegQuality() const;
    bool useCustomDestinationFolder() const;
    QString customDestinationFolder() const;

    /// The widget of that object name (for tests and screenshots).
    QWidget* part(const QString& objectName) const;

public slots:
    void accept() override;
    void onRawToJpegProcessingToggled();
    void onRawHQButtonToggled();
    void onRawStillaButtonToggled();
    void onRawNoctisButtonToggled();
    void adjustSizeRequest();
    void onOutputFormatJpeg(bool checked);
    void onOutputFormatDng(bool checked);
    void onBrowseButtonClicked();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateEstimatedTime(int mode, int format);
    void selectMethod(int mode);
    void updateElidedPath();
    void hideCustomFolderError();
    void setHelpFilters(bool installed);
    void saveSettings();
    /// Whether the chosen destination can be written; shows why not.
    bool destinationUsable();

    struct Private;
    std::unique_ptr<Private> d;
};
