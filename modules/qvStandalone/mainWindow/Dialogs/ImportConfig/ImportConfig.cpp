/*
 * Asks the user how a set of photos is to be processed: the method, the output format, the JPEG
 * quality and the destination folder. The constructor builds the form, fills it from the arguments
 * and stored settings, and connects the controls; their slots then keep the time estimate, the
 * visible rows and the window size in step. The getters read the controls directly, so the widgets
 * themselves hold most of the state. Changes in the rows are followed by a delayed call that fits
 * the dialog to its content. Accepting checks the folder and stores the choices, while the
 * destination is written back in the destructor however the dialog was closed.
 */
#include "modules/qvStandalone/mainWindow/Dialogs/ImportConfig/ImportConfig.h"

#include "modules/qvStandalone/Help/HelpToolTip.h"
#include "modules/qvStandalone/Help/ToolTipAction.h"
#include "modules/qvStandalone/commonUiControls/PathDropDown.h"
#include "modules/qvStandalone/commonUiControls/RoundedCombo.h"
#include "modules/qvStandalone/estimations/ProcessingEstimationManager.h"
#include "modules/qvStandalone/settingsManager/ISettingsManager.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconViewer.h>
#include <UtilsDllLumetrav1/NativeDialogs.h>
#include <UtilsDllLumetrav1/OutputPath.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a global function, which
// would be looked up under the wrong name inside one.
static void registerImportConfigResources()
{
    Q_INIT_RESOURCE(importConfig);
}

namespace {
// The comma expression runs the registration while static objects are initialised, so the icons
// and other resources are there before a dialog is built. The value itself is just a carrier for
// the call.
const bool g_resourcesRegistered = (registerImportConfigResources(), true);
const char kSource[] = "modules/qvStandalone/mainWindow/Dialogs/ImportConfig/ImportConfig.cpp";
const char kIdleIcon[] = ":/icons/Message/question_mark_off.svg";
const char kActiveIcon[] = ":/icons/Message/question_mark_on.svg";
/// Levels of nested layouts between a row of the dialog and the dialog.
constexpr int kLayoutLevels = 4;

// Looks up the form's strings under the context "ImportConfig". The methods below use tr(), which
// takes a class name as its context, so a string moved between the two needs its translation moved
// too.
QString text(const char* source)
{
    return QCoreApplication::translate("ImportConfig", source);
}

QFrame* separator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    // The style sheet colours these lines through frameShape="4", the numeric value of
    // QFrame::HLine. Another shape here would lose that colour.
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton* modeButton(QWidget* parent, const char* name, const char* label)
{
    auto* button = new QPushButton(text(label), parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and would take Return when
    // focused. Switched off, Return goes to the dialog's default button instead.
    button->setAutoDefault(false);
    return button;
}

ORVO_Lumetrav1::CIconViewer* helpIcon(QWidget* parent, const char* name)
{
    auto* icon = new ORVO_Lumetrav1::CIconViewer(parent);
    icon->setObjectName(QLatin1String(name));
    icon->setFixedSize(22, 22);
    // The same idle picture is later passed to the HelpToolTip for this icon, so its look does not
    // change when the tip is attached.
    icon->setIcon(QString::fromLatin1(kIdleIcon));
    return icon;
}
} // namespace

struct CImportConfig::Private
{
    QSharedPointer<ISettingsManager> settingsManager;
    // Keeps this value for the life of the dialog; saveSettings() writes it out unchanged.
    int importOption = 1;
    // Above zero it lets the method row appear; at zero that row stays hidden and the notice about
    // RAW files stays visible.
    int photoCount = 0;
    // The size of the whole job, from which updateEstimatedTime() works out the duration.
    double megapixels = 0.0;
    std::unique_ptr<HelpToolTip> rawToJpegHelp;
    std::unique_ptr<HelpToolTip> methodHelp;
    // Replaced whenever the estimate is refreshed for a known mode, since its text depends on the
    // method. It is null until the first such refresh, so users of it have to test it.
    std::unique_ptr<HelpToolTip> estimatedHelp;
    std::unique_ptr<HelpToolTip> formatHelp;

    QWidget* wRoundedBorder = nullptr;
    QHBoxLayout* topLayout = nullptr;
    QHBoxLayout* lbImportLayout = nullptr;
    ORVO_Lumetrav1::CIconViewer* lrPluginIcon = nullptr;
    QLabel* lbImport = nullptr;
    RoundedCombo* destinationComboBox = nullptr;
    QWidget* middleWidget = nullptr;
    CPathDropDown* pathComboBox = nullptr;
    QFrame* middleSeparator = nullptr;
    QWidget* checkBoxProcessingWidget = nullptr;
    ORVO_Lumetrav1::CIconViewer* rawToJpegIconToolTip = nullptr;
    QLabel* labelRawToJpegProcessingError = nullptr;
    QWidget* rawSettingsWidget = nullptr;
    QPushButton* rawHQButton = nullptr;
    QPushButton* rawStillaButton = nullptr;
    QPushButton* rawNoctisButton = nullptr;
    ORVO_Lumetrav1::CIconViewer* rawIconToolTip = nullptr;
    QWidget* estimatedWidget = nullptr;
    QLabel* lbTimeValue = nullptr;
    QWidget* estimatedTimeToolTipWidget = nullptr;
    ORVO_Lumetrav1::CIconViewer* estimatedTimeToolTip = nullptr;
    QPushButton* btnJPEG = nullptr;
    QPushButton* btnDNG = nullptr;
    ORVO_Lumetrav1::CIconViewer* outputFormatIconToolTip = nullptr;
    QWidget* imageQualityWidget = nullptr;
    QStackedWidget* qualityStackedWidget = nullptr;
    QWidget* jpegQualityPage = nullptr;
    QSlider* jpegQualitySlider = nullptr;
    QSpinBox* jpegQualitySpinBox = nullptr;
    QPushButton* jpegQualityUpButton = nullptr;
    QPushButton* jpegQualityDownButton = nullptr;
    QRadioButton* defaultFolderRadio = nullptr;
    QRadioButton* customFolderRadio = nullptr;
    QLabel* customFolderPathLabel = nullptr;
    QLabel* customFolderErrorLabel = nullptr;
    // The full path as chosen or loaded. The label beside the radio button may show a shortened
    // form, so code that needs the folder has to read this and not the label.
    QString customFolder;
    QPushButton* btnBrowse = nullptr;
    QPushButton* cancelPushButton = nullptr;
    QPushButton* okPushButton = nullptr;

    void setupUi(QDialog* dialog);
};

// Creates the widgets and stacks them in one column, from the heading down to the buttons. Parents
// own what is made here, so nothing is deleted by hand. The object names are more than labels: the
// style sheet selects by them and part() finds widgets by them, so a renamed one must be changed
// there too.
void CImportConfig::Private::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("ImportConfig"));
    dialog->setWindowTitle(QString());
    // The height is a first guess; adjustSize() sets the real one from the visible rows. The width
    // stays at 460, because the minimum and maximum below are equal.
    dialog->resize(460, 815);
    dialog->setMaximumWidth(460);
    // The content is laid out for the full width; narrower it crowds the rows.
    dialog->setMinimumWidth(460);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    wRoundedBorder = new QWidget(dialog);
    wRoundedBorder->setObjectName(QStringLiteral("wRoundedBorder"));
    auto* column = new QVBoxLayout(wRoundedBorder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addWidget(wRoundedBorder);

    auto* topWidget = new QWidget(wRoundedBorder);
    topWidget->setObjectName(QStringLiteral("topWidget"));
    topLayout = new QHBoxLayout(topWidget);
    topLayout->setObjectName(QStringLiteral("topLayout"));
    lbImportLayout = new QHBoxLayout();
    lbImportLayout->setObjectName(QStringLiteral("lbImportLayout"));
    lbImportLayout->setSpacing(16);
    lrPluginIcon = new ORVO_Lumetrav1::CIconViewer(topWidget);
    lrPluginIcon->setObjectName(QStringLiteral("lrPluginIcon"));
    lrPluginIcon->setFixedSize(40, 36);
    lbImport = new QLabel(topWidget);
    lbImport->setObjectName(QStringLiteral("lbImport"));
    lbImport->setWordWrap(true);
    lbImport->setAlignment(Qt::AlignCenter);
    lbImportLayout->addWidget(lrPluginIcon);
    lbImportLayout->addWidget(lbImport, 1);
    topLayout->addLayout(lbImportLayout);
    column->addWidget(topWidget);

    // Built with the rest of the form, but hidden by the constructor, as are the path row with its
    // separator and the RAW to JPEG switch further down.
    destinationComboBox = new RoundedCombo(wRoundedBorder);
    destinationComboBox->setObjectName(QStringLiteral("destinationComboBox"));
    destinationComboBox->setFixedHeight(37);
    column->addWidget(destinationComboBox);
    column->addWidget(separator(wRoundedBorder, "topSeparator"));

    middleWidget = new QWidget(wRoundedBorder);
    middleWidget->setObjectName(QStringLiteral("middleWidget"));
    auto* middleRow = new QHBoxLayout(middleWidget);
    auto* lbDestination = new QLabel(text("File destination:"), middleWidget);
    lbDestination->setObjectName(QStringLiteral("lbDestination"));
    pathComboBox = new CPathDropDown(middleWidget);
    pathComboBox->setObjectName(QStringLiteral("pathComboBox"));
    pathComboBox->setMinimumWidth(220);
    pathComboBox->setFixedHeight(37);
    // Kept in a local variable since nothing else here uses it; it disappears together with
    // middleWidget, its parent.
    auto* folderTypeComboBox = new RoundedCombo(middleWidget);
    folderTypeComboBox->setObjectName(QStringLiteral("folderTypeComboBox"));
    folderTypeComboBox->setMinimumWidth(220);
    folderTypeComboBox->setFixedHeight(37);
    middleRow->addWidget(lbDestination);
    middleRow->addWidget(pathComboBox);
    middleRow->addWidget(folderTypeComboBox);
    column->addWidget(middleWidget);
    middleSeparator = separator(wRoundedBorder, "middleSeparator");
    column->addWidget(middleSeparator);

    checkBoxProcessingWidget = new QWidget(wRoundedBorder);
    checkBoxProcessingWidget->setObjectName(QStringLiteral("checkBoxProcessingWidget"));
    auto* checkRow = new QHBoxLayout(checkBoxProcessingWidget);
    auto* lbProcessing = new QLabel(text("RAW to JPEG image processing:"), checkBoxProcessingWidget);
    lbProcessing->setObjectName(QStringLiteral("lbProcessing"));
    auto* rawProcessingCheckBox = new QPushButton(checkBoxProcessingWidget);
    rawProcessingCheckBox->setObjectName(QStringLiteral("rawProcessingCheckBox"));
    rawProcessingCheckBox->setCheckable(true);
    rawProcessingCheckBox->setFixedSize(52, 22);
    rawToJpegIconToolTip = helpIcon(checkBoxProcessingWidget, "rawToJpegIconToolTip");
    checkRow->addWidget(lbProcessing);
    checkRow->addWidget(rawProcessingCheckBox);
    checkRow->addWidget(rawToJpegIconToolTip);
    column->addWidget(checkBoxProcessingWidget);

    // Visible as created. onRawToJpegProcessingToggled() hides it when there is at least one
    // photo.
    labelRawToJpegProcessingError =
        new QLabel(text("RAW to JPEG processing is only available with RAW files"), wRoundedBorder);
    labelRawToJpegProcessingError->setObjectName(QStringLiteral("labelRawToJpegProcessingError"));
    labelRawToJpegProcessingError->setWordWrap(true);
    labelRawToJpegProcessingError->setAlignment(Qt::AlignCenter);
    column->addWidget(labelRawToJpegProcessingError);

    auto* title = new QLabel(text("RAW processing"), wRoundedBorder);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    rawSettingsWidget = new QWidget(wRoundedBorder);
    rawSettingsWidget->setObjectName(QStringLiteral("rawSettingsWidget"));
    auto* methodRow = new QHBoxLayout(rawSettingsWidget);
    methodRow->setContentsMargins(20, 4, 20, 4);
    auto* lbMethod = new QLabel(text("Method"), rawSettingsWidget);
    lbMethod->setObjectName(QStringLiteral("lbMethod"));
    rawHQButton = modeButton(rawSettingsWidget, "rawHQButton", "HQ");
    rawStillaButton = modeButton(rawSettingsWidget, "rawStillaButton", "Stilla");
    rawNoctisButton = modeButton(rawSettingsWidget, "rawNoctisButton", "Noctis");
    rawIconToolTip = helpIcon(rawSettingsWidget, "rawIconToolTip");
    // The label is pushed to the left and the buttons to the right by the stretch between them;
    // the output format row is laid out the same way, so the two line up.
    methodRow->addWidget(lbMethod);
    methodRow->addStretch();
    methodRow->addWidget(rawHQButton);
    methodRow->addWidget(rawStillaButton);
    methodRow->addWidget(rawNoctisButton);
    methodRow->addWidget(rawIconToolTip);
    column->addWidget(rawSettingsWidget);

    estimatedWidget = new QWidget(wRoundedBorder);
    estimatedWidget->setObjectName(QStringLiteral("estimatedWidget"));
    estimatedWidget->setFixedHeight(22);
    auto* estimateRow = new QHBoxLayout(estimatedWidget);
    estimateRow->setContentsMargins(20, 0, 20, 0);
    auto* lbEstimatedTime = new QLabel(text("Estimated Calculation time:"), estimatedWidget);
    lbEstimatedTime->setObjectName(QStringLiteral("lbEstimatedTime"));
    lbTimeValue = new QLabel(estimatedWidget);
    lbTimeValue->setObjectName(QStringLiteral("lbTimeValue"));
    estimatedTimeToolTipWidget = new QWidget(estimatedWidget);
    estimatedTimeToolTipWidget->setObjectName(QStringLiteral("estimatedTimeToolTipWidget"));
    estimatedTimeToolTipWidget->setFixedWidth(41);
    auto* tipRow = new QHBoxLayout(estimatedTimeToolTipWidget);
    tipRow->setContentsMargins(0, 0, 0, 0);
    estimatedTimeToolTip = helpIcon(estimatedTimeToolTipWidget, "estimatedTimeToolTip");
    tipRow->addWidget(estimatedTimeToolTip, 0, Qt::AlignRight);
    estimateRow->addWidget(lbEstimatedTime);
    estimateRow->addWidget(lbTimeValue);
    estimateRow->addStretch();
    estimateRow->addWidget(estimatedTimeToolTipWidget);
    column->addWidget(estimatedWidget);
    column->addWidget(separator(wRoundedBorder, "line_2"));

    auto* formatLabel = new QLabel(text("Format"), wRoundedBorder);
    formatLabel->setObjectName(QStringLiteral("formatLabel"));
    formatLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(formatLabel);
    auto* outputFormatWidget = new QWidget(wRoundedBorder);
    outputFormatWidget->setObjectName(QStringLiteral("outputFormatWidget"));
    auto* formatRow = new QHBoxLayout(outputFormatWidget);
    formatRow->setContentsMargins(20, 4, 20, 4);
    auto* lbOutputFormat = new QLabel(text("Output format"), outputFormatWidget);
    lbOutputFormat->setObjectName(QStringLiteral("lbOutputFormat"));
    btnJPEG = modeButton(outputFormatWidget, "btnJPEG", "JPG");
    btnDNG = modeButton(outputFormatWidget, "btnDNG", "DNG");
    outputFormatIconToolTip = helpIcon(outputFormatWidget, "outputFormatIconToolTip");
    formatRow->addWidget(lbOutputFormat);
    formatRow->addStretch();
    formatRow->addWidget(btnJPEG);
    formatRow->addWidget(btnDNG);
    formatRow->addWidget(outputFormatIconToolTip);
    column->addWidget(outputFormatWidget);

    auto* optionsWidget = new QWidget(wRoundedBorder);
    optionsWidget->setObjectName(QStringLiteral("optionsWidget"));
    auto* optionsColumn = new QVBoxLayout(optionsWidget);
    optionsColumn->setContentsMargins(0, 0, 0, 0);
    imageQualityWidget = new QWidget(optionsWidget);
    imageQualityWidget->setObjectName(QStringLiteral("imageQualityWidget"));
    auto* qualityRow = new QHBoxLayout(imageQualityWidget);
    qualityRow->setContentsMargins(20, 4, 20, 4);
    auto* qualityLabel = new QLabel(text("Quality"), imageQualityWidget);
    qualityLabel->setObjectName(QStringLiteral("qualityLabel"));
    qualityLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Holds a single page at present, the JPEG one; onOutputFormatJpeg() selects it by pointer,
    // not by index.
    qualityStackedWidget = new QStackedWidget(imageQualityWidget);
    qualityStackedWidget->setObjectName(QStringLiteral("qualityStackedWidget"));
    jpegQualityPage = new QWidget(qualityStackedWidget);
    jpegQualityPage->setObjectName(QStringLiteral("jpegQualityPage"));
    auto* pageRow = new QHBoxLayout(jpegQualityPage);
    pageRow->setContentsMargins(0, 0, 0, 0);
    jpegQualitySlider = new QSlider(Qt::Horizontal, jpegQualityPage);
    jpegQualitySlider->setObjectName(QStringLiteral("jpegQualitySlider"));
    jpegQualitySpinBox = new QSpinBox(jpegQualityPage);
    jpegQualitySpinBox->setObjectName(QStringLiteral("jpegQualitySpinBox"));
    jpegQualitySpinBox->setAlignment(Qt::AlignCenter);
    // The spin box's own arrows are turned off because the two separate buttons beside it call its
    // stepUp and stepDown.
    jpegQualitySpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto* arrows = new QVBoxLayout();
    arrows->setSpacing(0);
    jpegQualityUpButton = new QPushButton(jpegQualityPage);
    jpegQualityUpButton->setObjectName(QStringLiteral("jpegQualityUpButton"));
    jpegQualityUpButton->setFlat(true);
    jpegQualityUpButton->setMaximumSize(20, 20);
    jpegQualityUpButton->setIcon(QIcon(QStringLiteral(":/icons/comboBox/dropdown_arrow_up.svg")));
    jpegQualityDownButton = new QPushButton(jpegQualityPage);
    jpegQualityDownButton->setObjectName(QStringLiteral("jpegQualityDownButton"));
    jpegQualityDownButton->setFlat(true);
    jpegQualityDownButton->setMaximumSize(20, 20);
    jpegQualityDownButton->setIcon(QIcon(QStringLiteral(":/icons/comboBox/dropdown_icon_down.svg")));
    arrows->addWidget(jpegQualityUpButton);
    arrows->addWidget(jpegQualityDownButton);
    pageRow->addWidget(jpegQualitySlider, 1);
    pageRow->addWidget(jpegQualitySpinBox);
    pageRow->addLayout(arrows);
    qualityStackedWidget->addWidget(jpegQualityPage);
    qualityStackedWidget->setCurrentIndex(0);
    qualityRow->addWidget(qualityLabel);
    qualityRow->addWidget(qualityStackedWidget, 1);
    optionsColumn->addWidget(imageQualityWidget);
    column->addWidget(optionsWidget);

    auto* destination = new QWidget(wRoundedBorder);
    destination->setObjectName(QStringLiteral("destinationFolderLayout"));
    auto* destinationColumn = new QVBoxLayout(destination);
    destinationColumn->setContentsMargins(20, 4, 20, 4);
    destinationColumn->addWidget(separator(destination, "destinationFolderLine"));
    auto* destinationFolderLabel = new QLabel(text("Destination Folder"), destination);
    destinationFolderLabel->setObjectName(QStringLiteral("destinationFolderLabel"));
    destinationFolderLabel->setAlignment(Qt::AlignCenter);
    destinationColumn->addWidget(destinationFolderLabel);
    defaultFolderRadio =
        new QRadioButton(text("\u2018Orvo\u2019 folder in the original image(s) folder"), destination);
    defaultFolderRadio->setObjectName(QStringLiteral("defaultFolderRadio"));
    // The starting choice; the constructor moves it to the custom folder if that was in use
    // before.
    defaultFolderRadio->setChecked(true);
    destinationColumn->addWidget(defaultFolderRadio);
    auto* customRow = new QHBoxLayout();
    customFolderRadio = new QRadioButton(text("Custom folder"), destination);
    customFolderRadio->setObjectName(QStringLiteral("customFolderRadio"));
    customFolderPathLabel = new QLabel(destination);
    customFolderPathLabel->setObjectName(QStringLiteral("customFolderPathLabel"));
    customFolderPathLabel->setTextFormat(Qt::PlainText); // a folder path, shown as written
    customFolderPathLabel->setMinimumWidth(40);
    // With the Ignored policy the length of the path has no say in the layout, so a long one
    // cannot press on the fixed width. The label gets what the radio button and Browse leave over,
    // at least 40 pixels, and updateElidedPath() cuts the text to fit.
    customFolderPathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnBrowse = new QPushButton(text("Browse"), destination);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    // Reached with the keyboard, Browse and Cancel answer Return themselves:
    // otherwise it falls to Process, and a batch starts.
    btnBrowse->setAutoDefault(true);
    customRow->addWidget(customFolderRadio);
    customRow->addWidget(customFolderPathLabel, 1);
    customRow->addWidget(btnBrowse);
    destinationColumn->addLayout(customRow);
    customFolderErrorLabel = new QLabel(destination);
    customFolderErrorLabel->setObjectName(QStringLiteral("customFolderErrorLabel"));
    customFolderErrorLabel->setTextFormat(Qt::PlainText); // ends with a folder path
    customFolderErrorLabel->setWordWrap(true);
    // Takes no room until destinationUsable() finds a problem and shows it.
    customFolderErrorLabel->hide();
    destinationColumn->addWidget(customFolderErrorLabel);
    column->addWidget(destination);
    column->addWidget(separator(wRoundedBorder, "bottomSeparator"));

    auto* buttons = new QWidget(wRoundedBorder);
    buttons->setObjectName(QStringLiteral("buttonsLayout"));
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(20, 14, 20, 20);
    buttonRow->addStretch();
    cancelPushButton = new QPushButton(text("Cancel"), buttons);
    cancelPushButton->setObjectName(QStringLiteral("cancelPushButton"));
    cancelPushButton->setAutoDefault(true);
    // The constructor replaces this text with "Process" once the form is built.
    okPushButton = new QPushButton(text("Import"), buttons);
    okPushButton->setObjectName(QStringLiteral("okPushButton"));
    buttonRow->addWidget(cancelPushButton);
    buttonRow->addWidget(okPushButton);
    column->addWidget(buttons);
}

// The order of the steps matters. The form must exist before anything is filled in, the format
// slots are connected before a format button is checked so that they run for the first choice, and
// the stored folder choice is restored before its radio button is connected. A photo count of zero
// is accepted and leaves the method row hidden.
CImportConfig::CImportConfig(QSharedPointer<ISettingsManager> settingsManager, int photoCount,
                             double megapixels, ProcessingOptions defaultMode, Orvo::FileFormat defaultFormat,
                             QWidget* parent)
    : CBaseDialog(parent, true), d(new Private)
{
    ORVO_ASSERT(settingsManager, kSource, 96, nullptr);
    d->settingsManager = settingsManager;
    d->photoCount = photoCount;
    d->megapixels = megapixels;
    d->setupUi(this);
    connect(d->okPushButton, &QPushButton::clicked, this, &CImportConfig::accept);
    connect(d->cancelPushButton, &QPushButton::clicked, this, &QDialog::reject);
    d->okPushButton->setDefault(true);
    // The keyboard starts on the default button, so the focus outline does not sit on an unchosen method.
    d->okPushButton->setFocus();

    d->lrPluginIcon->hide();
    // The number is wrapped in markup before it goes into the sentence, so translators see a plain
    // %1. Three photos give "Process 3 photos" with a larger 3; a count of 1 takes the singular
    // sentence, and 0 the plural.
    const QString count =
        QStringLiteral("<span style=\"font-family: RobotoBold; font-size: 23px;\">%1</span>").arg(photoCount);
    d->lbImport->setText((photoCount == 1 ? tr("Process %1 photo") : tr("Process %1 photos")).arg(count));

    for (ORVO_Lumetrav1::CIconViewer* icon :
         {d->rawToJpegIconToolTip, d->rawIconToolTip, d->estimatedTimeToolTip})
        icon->setMandatoryImageSize(QSize(21, 21));
    const QString idle = QString::fromLatin1(kIdleIcon);
    const QString active = QString::fromLatin1(kActiveIcon);
    d->rawToJpegHelp.reset(
        new HelpToolTip(d->rawToJpegIconToolTip, this, new ToolTipRawToJpegAction, idle, active));
    d->methodHelp.reset(new HelpToolTip(d->rawIconToolTip, this, new ToolTipRawAction, idle, active));
    d->formatHelp.reset(
        new HelpToolTip(d->outputFormatIconToolTip, this, new ToolTipOutputFormatAction, idle, active));

    // The mode and format come from the arguments because no button is checked yet; reading them
    // back from the controls would give HQ and no format.
    updateEstimatedTime(defaultMode, defaultFormat);

    d->rawSettingsWidget->setVisible(photoCount > 0);
    // A mode outside this range leaves all three buttons unchecked, and processingOption() then
    // answers HQ.
    if (defaultMode >= HQ && defaultMode <= Noctis)
        selectMethod(defaultMode);
    // At this moment neither format button is checked, so the estimate is worked out for
    // kFileFormatNone. It is corrected a few lines down, when checking the default format runs its
    // slot.
    onRawToJpegProcessingToggled();

    // Connected before setChecked() below, so the first choice already shows or hides the quality
    // row and refreshes the estimate through the same slots as a later click.
    connect(d->btnJPEG, &QPushButton::toggled, this, &CImportConfig::onOutputFormatJpeg);
    connect(d->btnDNG, &QPushButton::toggled, this, &CImportConfig::onOutputFormatDng);
    // Both buttons share a parent, so Qt keeps one of them checked and a click on the checked one
    // does not clear it. The method buttons do without this and rely on selectMethod().
    d->btnJPEG->setAutoExclusive(true);
    d->btnDNG->setAutoExclusive(true);
    if (defaultFormat == Orvo::kFileFormatJPEG)
        d->btnJPEG->setChecked(true);
    else if (defaultFormat == Orvo::kFileFormatDNG)
        d->btnDNG->setChecked(true);
    else
        ORVO_ASSERT(false, kSource, 140, "Bug!!!");

    // The ranges are set before the stored value is loaded, so a value outside them is clamped: 5
    // becomes 10 and 150 becomes 100. Text that is not a number reads as 0 and also ends up as 10.
    d->jpegQualitySlider->setRange(10, 100);
    d->jpegQualitySpinBox->setRange(10, 100);
    // Slider and spin box drive each other without looping, because setting a value that is
    // already there emits nothing. Moving the slider to 75 sets the box to 75, the box sets the
    // slider to 75 again, and there it stops.
    connect(d->jpegQualitySlider, &QSlider::valueChanged, d->jpegQualitySpinBox, &QSpinBox::setValue);
    connect(d->jpegQualitySpinBox, qOverload<int>(&QSpinBox::valueChanged), d->jpegQualitySlider,
            &QSlider::setValue);
    connect(d->jpegQualityUpButton, &QPushButton::clicked, d->jpegQualitySpinBox, &QSpinBox::stepUp);
    connect(d->jpegQualityDownButton, &QPushButton::clicked, d->jpegQualitySpinBox, &QSpinBox::stepDown);
    d->jpegQualitySlider->setValue(
        ORVO_Lumetrav1::CSettings().value(QStringLiteral("JpegQualitySavedValue"), 90).toInt());
    d->jpegQualitySpinBox->setValue(d->jpegQualitySlider->value());

    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(d->defaultFolderRadio);
    group->addButton(d->customFolderRadio);
    // Checking this one clears the default radio, since the group is exclusive. The slot that
    // hides the folder error is connected further down, so restoring the choice does not run it.
    if (OutputPath::useCustomDestinationFolder())
        d->customFolderRadio->setChecked(true);
    // Loaded even when the default folder is in use, so the earlier custom folder is offered again
    // if the user switches to it.
    d->customFolder = OutputPath::customDestinationFolder();
    updateElidedPath();
    // The label has no final width before the layout has run, so the text set above is
    // provisional. The filter shortens the path again whenever the label is resized.
    d->customFolderPathLabel->installEventFilter(this);
    connect(d->btnBrowse, &QPushButton::clicked, this, &CImportConfig::onBrowseButtonClicked);
    // One connection covers both directions: in an exclusive pair the default radio toggles when
    // it is chosen and also when the custom one is.
    connect(d->defaultFolderRadio, &QRadioButton::toggled, this, &CImportConfig::hideCustomFolderError);

    d->destinationComboBox->hide();
    d->middleWidget->hide();
    d->middleSeparator->hide();
    d->checkBoxProcessingWidget->hide();
    d->lbImportLayout->setContentsMargins(0, 0, 0, 0);
    d->topLayout->setContentsMargins(20, 14, 20, 14);
    d->okPushButton->setText(tr("Process"));

    // Connected after the default method was selected. A later user click arrives here as a
    // toggle, and selectMethod() then brings the other two buttons into line.
    connect(d->rawNoctisButton, &QPushButton::toggled, this, &CImportConfig::onRawNoctisButtonToggled);
    connect(d->rawStillaButton, &QPushButton::toggled, this, &CImportConfig::onRawStillaButtonToggled);
    connect(d->rawHQButton, &QPushButton::toggled, this, &CImportConfig::onRawHQButtonToggled);

    setWindowModality(Qt::ApplicationModal);
    // From here on eventFilter() sees the events of the whole application, not just those of the
    // path label, so work added there runs very often. The destructor takes the filter out again.
    qApp->installEventFilter(this);
    // The selectors depend on the object names given in setupUi(); a name changed there silently
    // loses its rule here.
    setStyleSheet(QStringLiteral(
        "QWidget#wRoundedBorder, QWidget#wRoundedBorder QWidget { background: transparent; }"
        "QLabel { color: #d8d8d8; font-family: \"RobotoRegular\"; font-size: 13px; }"
        "QLabel#lbImport { color: #ffffff; font-size: 20px; }"
        "QLabel#title, QLabel#formatLabel, QLabel#destinationFolderLabel { color: #ffffff; font-size: 15px;"
        " padding-top: 10px; }"
        "QLabel#labelRawToJpegProcessingError, QLabel#customFolderErrorLabel { color: #f07060; }"
        "QLabel#customFolderPathLabel { color: #a8a8a8; }"
        // The panel's see-through rule above outweighs a plain button rule, so every button rule names
        // the panel too. A checked choice is filled with the accent colour; the focused button gets a
        // light outline so the keyboard position shows.
        "QWidget#wRoundedBorder QPushButton { background-color: #2d2d2d; color: #d8d8d8;"
        " border: 1px solid #3c3c3c; border-radius: 3px; padding: 5px 14px; }"
        "QWidget#wRoundedBorder QPushButton:hover { background-color: #383838; border-color: #5a5a5a; }"
        "QWidget#wRoundedBorder QPushButton:pressed { background-color: #24619f; }"
        "QWidget#wRoundedBorder QPushButton:checked { background-color: #2f7fd8; color: #ffffff;"
        " border-color: #4d9df0; }"
        "QWidget#wRoundedBorder QPushButton:checked:hover { background-color: #4a92e3; }"
        "QWidget#wRoundedBorder QPushButton:focus { border-color: #e6e6e6; outline: none; }"
        "QWidget#wRoundedBorder QPushButton:disabled { color: #6a6a6a; }"
        "QWidget#wRoundedBorder QPushButton#okPushButton { background-color: #2f7fd8; color: #ffffff;"
        " border-color: #2f7fd8; min-width: 80px; min-height: 30px; }"
        "QWidget#wRoundedBorder QPushButton#okPushButton:hover { background-color: #4a92e3; }"
        "QWidget#wRoundedBorder QPushButton#okPushButton:focus { border-color: #e6e6e6; }"
        "QWidget#wRoundedBorder QPushButton#cancelPushButton { min-width: 80px; min-height: 30px; }"
        "QWidget#wRoundedBorder QPushButton#jpegQualityUpButton, QWidget#wRoundedBorder "
        "QPushButton#jpegQualityDownButton { background: transparent; border: none; padding: 0; }"
        "QSpinBox { background: #1e1e1e; color: #ffffff; border: 1px solid #3c3c3c; min-width: 36px; }"
        "QFrame[frameShape=\"4\"] { color: #3a3a3a; }"
        "QRadioButton { color: #d8d8d8; font-family: \"RobotoRegular\"; font-size: 13px; }"
        "QRadioButton::indicator { width: 12px; height: 12px; border: 1px solid #8a8a8a; border-radius: 7px;"
        " background: #1e1e1e; }"
        "QRadioButton::indicator:checked { background: #2f7fd8; border-color: #4d9df0; }"));
}

CImportConfig::~CImportConfig()
{
    // Taken out before the rest, so that events elsewhere in the application no longer reach
    // eventFilter(), which reads d, while the dialog is being destroyed.
    qApp->removeEventFilter(this);
    // A size adjustment may still be waiting when the dialog closes, and it would work on widgets
    // that are gone.
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->discard(this);
    // The folder and the radio choice are stored here and not in saveSettings(), so they are
    // remembered after Cancel as well. The other choices are stored only when the dialog is
    // accepted.
    OutputPath::setCustomDestinationFolder(d->customFolder);
    OutputPath::setUseCustomDestinationFolder(d->customFolderRadio->isChecked());
}

int CImportConfig::exec()
{
    // Names QDialog directly, which passes over any exec() that CBaseDialog may have.
    return QDialog::exec();
}

// Returns the method stored by the last accepted dialog. A missing entry reads as 2; an entry that
// is no number, or one outside HQ to Noctis such as 7, gives Noctis, so callers get a mode that
// selectMethod() can show.
int CImportConfig::defaultProcessingOption()
{
    bool ok = false;
    const int stored =
        ORVO_Lumetrav1::CSettings().value(QStringLiteral("ProcessingOptionDefault"), 2).toInt(&ok);
    return ok && stored >= HQ && stored <= Noctis ? stored : int(Noctis);
}

// The setting holds whether JPEG was the last accepted format, as written by saveSettings().
// Without an entry the answer is DNG.
Orvo::FileFormat CImportConfig::defaultOutputFileFormat()
{
    return ORVO_Lumetrav1::CSettings().value(QStringLiteral("RawToJpegProcessingDefault"), false).toBool()
               ? Orvo::kFileFormatJPEG
               : Orvo::kFileFormatDNG;
}

int CImportConfig::processingOption() const
{
    if (d->rawNoctisButton->isChecked())
        return Noctis;
    // HQ is also the answer when no method is checked, so callers do not have to handle a missing
    // choice.
    return d->rawStillaButton->isChecked() ? Stilla : HQ;
}

int CImportConfig::outputFileFormat() const
{
    if (d->btnJPEG->isChecked())
        return Orvo::kFileFormatJPEG;
    // Neither button is checked until the constructor applies the default format, and the result
    // is kFileFormatNone during that time.
    return d->btnDNG->isChecked() ? Orvo::kFileFormatDNG : Orvo::kFileFormatNone;
}

int CImportConfig::jpegQuality() const
{
    // Has a value for DNG output too, where the quality row is hidden; callers should look at the
    // format before using it.
    return d->jpegQualitySlider->value();
}

bool CImportConfig::useCustomDestinationFolder() const
{
    return d->customFolderRadio->isChecked();
}

QString CImportConfig::customDestinationFolder() const
{
    // Returned whether or not the custom folder is in use, and possibly empty, so it is to be read
    // together with useCustomDestinationFolder().
    return d->customFolder;
}

QWidget* CImportConfig::part(const QString& objectName) const
{
    // Searches nested children too and gives null for an unknown name. The names are those set in
    // setupUi().
    return findChild<QWidget*>(objectName);
}

void CImportConfig::updateEstimatedTime(int mode, int format)
{
    const double seconds = CProcessingEstimationManager::estimateSeconds(d->megapixels, mode, format);
    // Rounds to the nearest whole second: 12.4 becomes 12 and 12.5 becomes 13.
    d->lbTimeValue->setText(CProcessingEstimationManager::durationText(qint64(std::floor(seconds + 0.5))));
    ToolTipAction* action = nullptr;
    switch (mode) {
    case HQ:
        action = new EstimationTimeToolTipActionHQ;
        break;
    case Stilla:
        action = new EstimationTimeToolTipActionStilla;
        break;
    case Noctis:
        action = new EstimationTimeToolTipActionNoctis;
        break;
    // An unknown mode still gets its time shown above, but the help tip stays as it was.
    default:
        return;
    }
    // The tip is rebuilt on each call, because the action that supplies its content differs by
    // method. The new object is constructed first, and reset() then deletes the previous one.
    d->estimatedHelp.reset(new HelpToolTip(d->estimatedTimeToolTip, this, action,
                                           QString::fromLatin1(kIdleIcon), QString::fromLatin1(kActiveIcon)));
    d->estimatedTimeToolTipWidget->show();
}

// Checks the button for the given mode and clears the others. The mode is used as an index into
// the array, so HQ, Stilla and Noctis must keep the values 0, 1 and 2 in this order; any other
// value clears all three.
void CImportConfig::selectMethod(int mode)
{
    QPushButton* buttons[] = {d->rawHQButton, d->rawStillaButton, d->rawNoctisButton};
    for (int i = 0; i < 3; ++i) {
        // setChecked() would emit toggled, whose slot calls this method again with its own mode:
        // choosing Stilla would clear HQ, and the HQ slot would select HQ once more. The earlier
        // blocking state is put back afterwards, not simply switched off.
        const bool wasBlocked = buttons[i]->blockSignals(true);
        buttons[i]->setChecked(i == mode);
        buttons[i]->blockSignals(wasBlocked);
    }
}

// Runs for checking and for unchecking. A click on the HQ button when it is already chosen clears
// it, and this slot checks it again, so a user cannot end up with no method.
void CImportConfig::onRawHQButtonToggled()
{
    selectMethod(HQ);
    updateEstimatedTime(processingOption(), outputFileFormat());
}

void CImportConfig::onRawStillaButtonToggled()
{
    selectMethod(Stilla);
    // Read after selectMethod(), when the buttons agree with each other; before it, two of them
    // could be checked at once.
    updateEstimatedTime(processingOption(), outputFileFormat());
}

void CImportConfig::onRawNoctisButtonToggled()
{
    selectMethod(Noctis);
    updateEstimatedTime(processingOption(), outputFileFormat());
}

// Turns the hover handling of the help tips off while the rows and the window size change, and on
// again afterwards.
void CImportConfig::setHelpFilters(bool installed)
{
    for (HelpToolTip* help :
         {d->rawToJpegHelp.get(), d->methodHelp.get(), d->estimatedHelp.get(), d->formatHelp.get()}) {
        // The estimate tip does not exist yet if the constructor was given an unknown mode,
        // because updateEstimatedTime() made none for it.
        if (help)
            help->enableEventFilter(installed);
    }
}

// Brings the method rows in line with the photo count, refreshes the estimate and asks for a new
// size. It leaves the help tips switched off, and adjustSizeRequest() switches them on again a
// moment later, so the delayed call at the end must not be dropped or skipped by an early return.
void CImportConfig::onRawToJpegProcessingToggled()
{
    setHelpFilters(false);
    if (d->photoCount > 0) {
        d->labelRawToJpegProcessingError->hide();
        d->rawSettingsWidget->show();
        d->estimatedWidget->show();
    }
    updateEstimatedTime(processingOption(), outputFileFormat());
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(1, this, "adjustSizeRequest", true);
}

// Scheduled by its name as text from several places in this class, so a renamed method must be
// changed in each of them.
void CImportConfig::adjustSizeRequest()
{
    // A row shown or hidden reaches the dialog's size hint through one posted
    // layout request per level of nesting; on a busy window some are still
    // waiting, and the dialog would keep the old row's height.
    for (int level = 0; level < kLayoutLevels; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Also shrinks the window when a row has been hidden, not just enlarges it.
    adjustSize();
    setHelpFilters(true);
}

void CImportConfig::onOutputFormatJpeg(bool checked)
{
    // The slot also runs when the button loses its check. Nothing is done then, since the other
    // format's slot handles the change.
    if (!checked)
        return;
    d->imageQualityWidget->show();
    d->qualityStackedWidget->setCurrentWidget(d->jpegQualityPage);
    updateEstimatedTime(processingOption(), outputFileFormat());
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(1, this, "adjustSizeRequest", true);
}

void CImportConfig::onOutputFormatDng(bool checked)
{
    if (!checked)
        return;
    // The slider keeps its value while hidden, so going back to JPEG brings the earlier quality
    // back.
    d->imageQualityWidget->hide();
    updateEstimatedTime(processingOption(), outputFileFormat());
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(1, this, "adjustSizeRequest", true);
}

void CImportConfig::onBrowseButtonClicked()
{
    const QString chosen = ORVO_Lumetrav1::CNativeDialogs::getInstance()->getExistingDirectory(
        this, QString(), d->customFolder, QFileDialog::ShowDirsOnly);
    // An empty answer means that the user closed the folder dialog without choosing; the radio
    // button and the old path then stay as they are.
    if (chosen.isEmpty())
        return;
    // Picking a folder also selects the custom option, so the user does not have to click twice.
    d->customFolderRadio->setChecked(true);
    d->customFolder = chosen;
    // Needed although the radio's toggle hides the error too: if the custom folder was already
    // selected, nothing toggles and the old message would stay beside the new path.
    hideCustomFolderError();
    updateElidedPath();
}

void CImportConfig::hideCustomFolderError()
{
    // isHidden() tells whether the label itself was hidden, regardless of whether the dialog is on
    // screen. The early return avoids a needless size adjustment at each change of the radio
    // buttons.
    if (d->customFolderErrorLabel->isHidden())
        return;
    d->customFolderErrorLabel->hide();
    // The dialog grew for the line; without this it keeps a blank band.
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(1, this, "adjustSizeRequest", true);
}

// Cuts the path at its right end to the present width of the label and puts the whole path into
// the tooltip. The label's size does not depend on its text, so setting it here does not cause
// another resize and another call.
void CImportConfig::updateElidedPath()
{
    QLabel* label = d->customFolderPathLabel;
    label->setText(QFontMetrics(label->font()).elidedText(d->customFolder, Qt::ElideRight, label->width()));
    label->setToolTip(ORVO_Lumetrav1::plainTextToolTip(d->customFolder));
}

void CImportConfig::showEvent(QShowEvent* event)
{
    onRawToJpegProcessingToggled();
    CBaseDialog::showEvent(event);
    onRawToJpegProcessingToggled();
    // The size is settled before the window is centred; the other way round, a change of height
    // would leave it off centre. The calls above also schedule a later adjustment for layout
    // requests that are still waiting.
    adjustSize();
    ORVO_Lumetrav1::moveWindowToScreenCenter(this, parentWidget());
}

bool CImportConfig::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->customFolderPathLabel && event->type() == QEvent::Resize) {
        updateElidedPath();
        // The event ends here and is not passed on to the label. Other events go to the base
        // class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Checks the custom folder and shows the first problem found under the path. The default option
// passes without a check, because its folder depends on where each image lies. The answer holds
// for the moment of the check, so a folder removed later is not noticed here.
bool CImportConfig::destinationUsable()
{
    if (!d->customFolderRadio->isChecked())
        return true;
    const QString folder = d->customFolder;
    const QFileInfo info(folder);
    QString problem;
    // The empty path is tested first, as it would also fail the next test and produce a message
    // with no folder in it. A path that leads to a file counts as missing, since it is not a
    // directory.
    if (folder.isEmpty())
        problem = tr("Choose a custom folder with \"Browse\", or use the default folder.");
    else if (!info.isDir())
        problem = tr("The custom folder does not exist: %1").arg(folder);
    else if (!info.isWritable())
        problem = tr("The custom folder cannot be written: %1").arg(folder);
    if (problem.isEmpty())
        return true;
    d->customFolderErrorLabel->setText(problem);
    d->customFolderErrorLabel->show();
    // The message may wrap over several lines, and the dialog has to grow to make room for it.
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(1, this, "adjustSizeRequest", true);
    return false;
}

// Stores what the two static default functions and the constructor read back next time. It is
// called only from accept(), so a cancelled dialog leaves these settings untouched.
void CImportConfig::saveSettings()
{
    ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("ImportOption"), d->importOption);
    ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("RawToJpegProcessingDefault"),
                                         d->btnJPEG->isChecked());
    ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("ProcessingOptionDefault"), processingOption());
    // The quality is stored only when it was used. With 90 stored, moving the slider to 60 and
    // then choosing DNG leaves 90 in the settings.
    if (d->btnJPEG->isChecked())
        ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("JpegQualitySavedValue"),
                                             d->jpegQualitySlider->value());
}

void CImportConfig::accept()
{
    // A custom folder that cannot take the outputs is caught here, before
    // anything is handed to the saver.
    if (!destinationUsable())
        return;
    // Stored before the dialog closes, so code that runs once exec() has returned already finds
    // the new settings.
    saveSettings();
    QDialog::accept();
}
