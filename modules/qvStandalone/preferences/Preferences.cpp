/*
 * Builds the modal preferences dialog in code, loads the current choices into it and writes them
 * back when the user saves. The constructor runs setupUi first, because the later steps fill
 * placeholders and combos in the widgets it creates; it then reads the statistics consent from the
 * settings manager, the language from the shared language manager and the GPU choice from
 * CSettings. The choices are stored only in accept, which writes all three, flushes the store and
 * shows a single error box if a step it checks has failed.
 */
#include "modules/qvStandalone/preferences/Preferences.h"

#include "modules/qvStandalone/commonUiControls/RoundedCombo.h"
#include "modules/qvStandalone/settingsManager/ISettingsManager.h"

#include <OrvoCorrectionEngine/MachineLearning.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/LanguageManager.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/MessageBox.h>
#include <UtilsDllLumetrav1/RedirectionLinks.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

// The dialog's pictures; registered from the file every dialog links.
static void registerPreferencesResources()
{
    // Q_INIT_RESOURCE must be used outside any namespace, which is why this function stands at
    // file scope and not in the anonymous namespace below.
    Q_INIT_RESOURCE(preferences);
}

namespace {
// The comma expression runs the registration while this file's globals are initialised, with no
// explicit call needed, and yields true just to have a value to store.
const bool g_resourcesRegistered = (registerPreferencesResources(), true);
const char kSource[] = "modules/qvStandalone/preferences/Preferences";
// saveDevice writes this key and fillDeviceCombo reads it. If it were renamed, choices stored
// earlier would no longer be found and the combo would start at auto selection.
const QString kSelectedDeviceKey = QStringLiteral("selectedDeviceId");
const QString kProductName = QStringLiteral("Orvo Lumetra");
// Qt's own upper limit for a widget dimension. Used as the maximum height, it lets the dialog grow
// downwards while its width stays at 623.
const int kMaxSize = 16777215;

ORVO_Lumetrav1::CLanguageManager* languageManager()
{
    return Singleton<ORVO_Lumetrav1::CLanguageManager>::instance();
}
} // namespace

namespace Ui {
/// The widgets of the preferences dialog.
struct CPreferencesDlg
{
    // Plain pointers that own nothing: the objects are freed through their Qt parents and layouts,
    // so this struct needs no destructor.
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* wRoundedFrame = nullptr;
    QVBoxLayout* roundedFrameVerticalLayout = nullptr;
    QWidget* wHeader = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* lbTop = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QPushButton* pbCloseDialog = nullptr;
    QWidget* wContent = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayoutCenter = nullptr;
    QVBoxLayout* verticalLayoutCentral = nullptr;
    QWidget* sendStatistics = nullptr;
    QHBoxLayout* sendStatisticsHorizontalLayout = nullptr;
    QCheckBox* sendStatisticsCheckbox = nullptr;
    QLabel* sendStatisticsLabel = nullptr;
    QFrame* line = nullptr;
    QGridLayout* gridLayout2 = nullptr;
    QLabel* lbInterfaceLanguage = nullptr;
    RoundedCombo* languageComboBox = nullptr;
    QGridLayout* noctisAccelerationLayout = nullptr;
    QLabel* noctisAccelerationLabel = nullptr;
    RoundedCombo* noctisAccelerationComboBox = nullptr;
    QLabel* noctisAccelerationDecriptionLabel = nullptr;
    QFrame* toolButtonBox = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pbCancel = nullptr;
    QPushButton* pbSave = nullptr;

    static QWidget* named(QWidget* widget, const char* name)
    {
        // The result is typed QWidget*, so callers cast it back with static_cast; the target type
        // must be the one created in the same expression, as nothing checks it at run time.
        widget->setObjectName(QLatin1String(name));
        return widget;
    }

    void setupRow(QGridLayout*& grid, const char* gridName, QLabel*& label, const char* labelName,
                  RoundedCombo*& combo, const char* comboName, int spacerWidth, QWidget* parent)
    {
        // Created without a parent: the caller has to pass the grid to addLayout, which adopts it.
        // The grid, label and combo arguments are references to pointers, so the members of the
        // struct are set from here.
        grid = new QGridLayout();
        grid->setObjectName(QLatin1String(gridName));
        grid->setHorizontalSpacing(19);
        grid->setVerticalSpacing(0);
        grid->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(parent);
        named(label, labelName);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, 0, 0);
        // The expanding column takes up the width left over. Each row is a grid of its own, so the
        // two combos line up only because both rows end in the same fixed widths, 257 for the
        // combo and 100 for the last spacer.
        grid->addItem(new QSpacerItem(spacerWidth, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
        combo = new RoundedCombo(parent);
        named(combo, comboName);
        combo->setMinimumSize(257, 37);
        combo->setMaximumSize(257, 37); // the form's smaller maximum loses to the minimum
        grid->addWidget(combo, 0, 2);
        grid->addItem(new QSpacerItem(100, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 3);
    }

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("CPreferencesDlg"));
        dialog->resize(623, 349);
        dialog->setMinimumSize(623, 0);
        dialog->setMaximumSize(623, kMaxSize);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);

        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        wRoundedFrame = named(new QWidget(dialog), "wRoundedFrame");
        // Makes Qt paint a background given to this plain widget by a style sheet.
        wRoundedFrame->setAttribute(Qt::WA_StyledBackground);
        roundedFrameVerticalLayout = new QVBoxLayout(wRoundedFrame);
        roundedFrameVerticalLayout->setObjectName(QStringLiteral("roundedFrameVerticalLayout"));
        roundedFrameVerticalLayout->setSpacing(0);
        roundedFrameVerticalLayout->setContentsMargins(0, 0, 0, 0);

        wHeader = named(new QWidget(wRoundedFrame), "wHeader");
        wHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        wHeader->setMinimumHeight(48);
        wHeader->setMaximumHeight(48); // the form's 46 loses to the minimum
        horizontalLayout_2 = new QHBoxLayout(wHeader);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        // Equal expanding spacers on both sides centre the title in the space left of the close
        // button's column, not in the whole header.
        horizontalLayout_2->addItem(new QSpacerItem(18, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        lbTop = static_cast<QLabel*>(named(new QLabel(wHeader), "lbTop"));
        horizontalLayout_2->addWidget(lbTop);
        horizontalLayout_2->addItem(new QSpacerItem(18, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_5 = new QVBoxLayout();
        verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
        verticalLayout_5->setSpacing(0);
        verticalLayout_5->setContentsMargins(0, 0, 7, 0);
        verticalLayout_5->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        pbCloseDialog = static_cast<QPushButton*>(named(new QPushButton(wHeader), "pbCloseDialog"));
        pbCloseDialog->setFixedSize(16, 16);
        pbCloseDialog->setIconSize(QSize(16, 16));
        pbCloseDialog->setFlat(true);
        // Push buttons in a dialog are auto-default, so Enter would press this one when it has the
        // focus; switching that off keeps Enter from closing the dialog through it.
        pbCloseDialog->setAutoDefault(false);
        verticalLayout_5->addWidget(pbCloseDialog);
        verticalLayout_5->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        horizontalLayout_2->addLayout(verticalLayout_5);
        roundedFrameVerticalLayout->addWidget(wHeader);

        wContent = named(new QWidget(wRoundedFrame), "wContent");
        verticalLayout_4 = new QVBoxLayout(wContent);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setSpacing(0);
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);
        centralWidget = named(new QWidget(wContent), "centralWidget");
        centralWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        verticalLayoutCenter = new QVBoxLayout(centralWidget);
        verticalLayoutCenter->setObjectName(QStringLiteral("verticalLayoutCenter"));
        verticalLayoutCenter->setSpacing(0);
        // setContentsMargins replaces all four sides at once, so the style's default bottom margin
        // is read first and passed back in. The statistics row below keeps its default left and
        // right margins in the same way.
        const int defaultBottom = verticalLayoutCenter->contentsMargins().bottom();
        verticalLayoutCenter->setContentsMargins(13, 0, 12, defaultBottom);
        verticalLayoutCentral = new QVBoxLayout();
        verticalLayoutCentral->setObjectName(QStringLiteral("verticalLayoutCentral"));
        verticalLayoutCentral->setSpacing(0);

        sendStatistics = named(new QWidget(centralWidget), "sendStatistics");
        sendStatistics->setVisible(false);
        sendStatisticsHorizontalLayout = new QHBoxLayout(sendStatistics);
        sendStatisticsHorizontalLayout->setObjectName(QStringLiteral("sendStatisticsHorizontalLayout"));
        sendStatisticsHorizontalLayout->setSpacing(0);
        const QMargins defaults = sendStatisticsHorizontalLayout->contentsMargins();
        sendStatisticsHorizontalLayout->setContentsMargins(defaults.left(), 30, defaults.right(), 30);
        sendStatisticsCheckbox =
            static_cast<QCheckBox*>(named(new QCheckBox(sendStatistics), "sendStatisticsCheckbox"));
        sendStatisticsCheckbox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        sendStatisticsHorizontalLayout->addWidget(sendStatisticsCheckbox);
        sendStatisticsLabel = static_cast<QLabel*>(named(new QLabel(sendStatistics), "sendStatisticsLabel"));
        sendStatisticsHorizontalLayout->addWidget(sendStatisticsLabel);
        verticalLayoutCentral->addWidget(sendStatistics);
        line = static_cast<QFrame*>(named(new QFrame(centralWidget), "line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setVisible(false);
        verticalLayoutCentral->addWidget(line);
        verticalLayoutCentral->addItem(new QSpacerItem(20, 29, QSizePolicy::Minimum, QSizePolicy::Fixed));

        setupRow(gridLayout2, "gridLayout2", lbInterfaceLanguage, "lbInterfaceLanguage", languageComboBox,
                 "languageComboBox", 100, centralWidget);
        verticalLayoutCentral->addLayout(gridLayout2);
        verticalLayoutCentral->addItem(new QSpacerItem(20, 19, QSizePolicy::Minimum, QSizePolicy::Fixed));
        setupRow(noctisAccelerationLayout, "noctisAccelerationLayout", noctisAccelerationLabel,
                 "noctisAccelerationLabel", noctisAccelerationComboBox, "noctisAccelerationComboBox", 40,
                 centralWidget);
        verticalLayoutCentral->addLayout(noctisAccelerationLayout);
        verticalLayoutCentral->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
        noctisAccelerationDecriptionLabel =
            static_cast<QLabel*>(named(new QLabel(centralWidget), "noctisAccelerationDecriptionLabel"));
        noctisAccelerationDecriptionLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        noctisAccelerationDecriptionLabel->setStyleSheet(QStringLiteral("letter-spacing:6px"));
        noctisAccelerationDecriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Wrapping makes the label's height depend on its width. That carries up through the
        // layouts and is what the constructor's hasHeightForWidth test reacts to.
        noctisAccelerationDecriptionLabel->setWordWrap(true);
        verticalLayoutCentral->addWidget(noctisAccelerationDecriptionLabel);
        verticalLayoutCenter->addLayout(verticalLayoutCentral);
        verticalLayout_4->addWidget(centralWidget);

        toolButtonBox = static_cast<QFrame*>(named(new QFrame(wContent), "toolButtonBox"));
        toolButtonBox->setFrameShape(QFrame::NoFrame);
        toolButtonBox->setFrameShadow(QFrame::Plain);
        toolButtonBox->setLineWidth(0);
        toolButtonBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        horizontalLayout = new QHBoxLayout(toolButtonBox);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(11);
        horizontalLayout->setContentsMargins(0, 20, 20, 20);
        horizontalLayout->addItem(new QSpacerItem(122, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pbCancel = static_cast<QPushButton*>(named(new QPushButton(toolButtonBox), "pbCancel"));
        pbCancel->setMinimumSize(80, 36);
        pbCancel->setMaximumHeight(36);
        horizontalLayout->addWidget(pbCancel);
        pbSave = static_cast<QPushButton*>(named(new QPushButton(toolButtonBox), "pbSave"));
        pbSave->setMinimumSize(80, 36);
        pbSave->setMaximumHeight(36);
        // Enter triggers Save unless another auto-default button, such as Cancel, has the focus.
        pbSave->setDefault(true);
        horizontalLayout->addWidget(pbSave);
        verticalLayout_4->addWidget(toolButtonBox);
        roundedFrameVerticalLayout->addWidget(wContent);
        verticalLayout->addWidget(wRoundedFrame);

        // Has to come last, since it dereferences the labels and buttons created above.
        retranslateUi(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QString());
        // The leading :: is needed: inside this struct the bare name means Ui::CPreferencesDlg,
        // which has no tr. It also makes the dialog class the translation context of these texts.
        lbTop->setText(::CPreferencesDlg::tr("General"));
        // %1 stays in the text here and is filled by the constructor, as is the one in the
        // acceleration note. Running this function again brings the placeholders back, so the
        // caller would have to fill them again; translations must keep them.
        sendStatisticsLabel->setText(::CPreferencesDlg::tr(
            "<html><head/><body><p>I agree to participate in the <a href=\"%1\"><span style=\""
            "text-decoration: underline; color:#000000;\">product improvement "
            "program</span></a></p></body></html>"));
        lbInterfaceLanguage->setText(::CPreferencesDlg::tr("Language:"));
        noctisAccelerationLabel->setText(::CPreferencesDlg::tr("Noctis acceleration:"));
        noctisAccelerationDecriptionLabel->setText(::CPreferencesDlg::tr(
            "Changing this setting requires %1 to be restarted.\nSelecting partially supported GPUs "
            "(identified with *) might result in stuttering and/or errors. Unsupported GPUs are "
            "automatically "
            "disabled.\nManual GPU selection requires macOS 10.15 or later."));
        pbCancel->setText(::CPreferencesDlg::tr("Cancel"));
        pbSave->setText(::CPreferencesDlg::tr("Save"));
    }
};
} // namespace Ui

struct CPreferencesDlg::Private
{
    // The manager may be null. The constructor and accept test it before use, and new code that
    // reads it has to do the same.
    explicit Private(QSharedPointer<ISettingsManager> manager) : settingsManager(std::move(manager)) {}

    Ui::CPreferencesDlg ui;
    QSharedPointer<ISettingsManager> settingsManager;
};

CPreferencesDlg::CPreferencesDlg(QSharedPointer<ISettingsManager> settingsManager, QWidget* parent)
    : CVNBaseDialog(parent), d(std::make_unique<Private>(std::move(settingsManager)))
{
    // With a null manager the box stays unchecked and accept counts the save as failed, while
    // language and device are still stored.
    ORVO_ASSERT(d->settingsManager, kSource, __LINE__, nullptr);
    d->ui.setupUi(this);
    // Lets eventFilter see clicks on the text, which is a separate label because a check box
    // cannot show a link in its own caption.
    d->ui.sendStatisticsLabel->installEventFilter(this);
    d->ui.sendStatisticsCheckbox->installEventFilter(this);
    d->ui.noctisAccelerationDecriptionLabel->setText(
        d->ui.noctisAccelerationDecriptionLabel->text().arg(kProductName));
    setWindowModality(Qt::ApplicationModal);
    // The dialog deletes itself once closed, so it must be created with new, and a caller must not
    // use a plain pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    // Loading the stored state matters for saving too: accept writes the box back whether or not
    // the user touched it, so an untouched box must hold the present value.
    if (d->settingsManager && d->settingsManager->isStatisticsSendingEnabled())
        d->ui.sendStatisticsCheckbox->setChecked(true);
    const QString privacyLink = ORVO_Lumetrav1::CRedirectionLinks::get(
        ORVO_Lumetrav1::CRedirectionLinks::PrivacyPolicy, languageManager());
    d->ui.sendStatisticsLabel->setText(d->ui.sendStatisticsLabel->text().arg(privacyLink));
    connect(d->ui.sendStatisticsLabel, &QLabel::linkActivated, this,
            &CPreferencesDlg::onSendStatCheckBoxLinkActivated);

    // The model goes in before the index, because setModel resets the current item. Rows must keep
    // the language manager's order: accept hands the row number straight back to changeLanguage.
    d->ui.languageComboBox->setModel(languageManager()->model());
    d->ui.languageComboBox->setCurrentIndex(languageManager()->currentLanguageIndex());
    // QComboBox takes ownership of its delegate, so each combo gets one of its own. A styled
    // delegate also lets style sheet rules for list items take effect.
    d->ui.languageComboBox->setItemDelegate(new QStyledItemDelegate(this));
    ORVO_Lumetrav1::setupComboBoxDropDown(d->ui.languageComboBox);

    fillDeviceCombo();

    // Tall enough for the wrapped explanation: the form's height is only a start.
    if (layout()->hasHeightForWidth())
        resize(width(), qMax(height(), layout()->totalHeightForWidth(width())));

    // Both buttons end in reject, which writes nothing, so edits made in the dialog are simply
    // dropped.
    connect(d->ui.pbCloseDialog, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->ui.pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->ui.pbSave, &QPushButton::clicked, this, &CPreferencesDlg::accept);
}

CPreferencesDlg::~CPreferencesDlg() = default;

void CPreferencesDlg::fillDeviceCombo()
{
    // Fills rows in a fixed order: 0 is auto selection, 1 is CPU only, and the GPUs follow from 2
    // in the order the engine lists them. With two GPUs the combo has four rows; with none it
    // still has two.
    RoundedCombo* combo = d->ui.noctisAccelerationComboBox;
    const std::vector<Orvo::MachineLearning::GPUDevice> devices =
        Orvo::MachineLearning::GetAvailableGPUDevices();
    // These untranslated strings are the stored values, while tr supplies only the visible text. A
    // choice saved under one interface language is therefore still found under another.
    const QString autoSelection = QStringLiteral("Auto selection");
    const QString cpuOnly = QStringLiteral("Use CPU Only");
    combo->addItem(tr("Auto selection"), autoSelection);
    combo->addItem(tr("Use CPU Only"), cpuOnly);
    for (const Orvo::MachineLearning::GPUDevice& device : devices) {
        // The star goes into the visible name only. The id stored as item data stays as the engine
        // gave it, so a change of support level does not break a saved choice.
        QString name = QString::fromStdString(device.name);
        // Levels 0 and 1 are partial support; compared unsigned, so negative ones get no star.
        if (unsigned(device.supportLevel) <= 1u)
            name.prepend(QLatin1Char('*'));
        combo->addItem(name, QString::fromStdString(device.id));
    }
    // Runs after the stars are added, so the tooltip repeats the full visible text; the combo is
    // fixed at 257 pixels and a long GPU name may not fit.
    for (int i = 0; i < combo->count(); ++i)
        combo->setItemData(i, combo->itemText(i), Qt::ToolTipRole);

    // If the key has never been written, the default matches the data of row 0 and no warning is
    // logged.
    const QString stored = ORVO_Lumetrav1::CSettings().value(kSelectedDeviceKey, autoSelection).toString();
    int index = combo->findData(stored, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findData returns -1 when the stored id is not in the list, for instance after a graphics
    // card was removed. Row 0 is then selected, and a later Save replaces the old id with "Auto
    // selection".
    if (index < 0) {
        ORVO_LOG('W', "Failed to select device: " << stored);
        index = 0;
    }
    combo->setCurrentIndex(index);
    combo->setItemDelegate(new QStyledItemDelegate(this));
    ORVO_Lumetrav1::setupComboBoxDropDown(combo);
}

void CPreferencesDlg::accept()
{
    // Closes the dialog first. With WA_DeleteOnClose Qt only schedules the deletion through
    // deleteLater, so the widgets and d can still be read for the rest of this call.
    QDialog::accept();

    // Collects failures instead of returning at the first one: a refused consent setting does not
    // stop the language and device from being saved, and the user sees one message at most.
    bool failed = false;
    if (d->settingsManager) {
        const bool wanted = d->ui.sendStatisticsCheckbox->isChecked();
        d->settingsManager->setStatisticsSendingEnabled(wanted);
        // The setter's call tells nothing here about success, so the value is read back and
        // compared with the wanted one.
        if (d->settingsManager->isStatisticsSendingEnabled() != wanted) {
            ORVO_LOG('E', "Setting ORVO_SEND_STATISTICS_KEY could not be changed.");
            failed = true;
        }
    } else {
        failed = true;
    }

    if (languageManager()->changeLanguage(d->ui.languageComboBox->currentIndex())) {
        saveDevice();
    } else {
        ORVO_LOG('E', "Setting \"Language\" could not be changed.");
        // The device is stored on this path as well, since it does not depend on whether the
        // language could be changed.
        saveDevice();
        failed = true;
    }
    // Every process reads the store through one cache, so the read-back above
    // finds the new value even when the file cannot be written (a full disk,
    // a store not the user's); then none of the choices outlive this run.
    if (!ORVO_Lumetrav1::CSettings().sync())
        failed = true;
    if (!failed)
        return;
    ORVO_Lumetrav1::CMessageBox::critical(this, tr("Preferences could not be saved."), 148);
}

void CPreferencesDlg::saveDevice()
{
    // currentData is invalid when no row is selected. The stored device is then left as it was,
    // and accept does not learn of it through a return value.
    const QVariant data = d->ui.noctisAccelerationComboBox->currentData(Qt::UserRole);
    if (!data.isValid()) {
        ORVO_LOG('E', "Failed to retrive a data from an item");
        return;
    }
    // Writes through a temporary CSettings. The sync in accept comes after this call, so it covers
    // the device as well as the consent and the language.
    ORVO_Lumetrav1::CSettings().setValue(kSelectedDeviceKey, data.toString());
}

bool CPreferencesDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Makes the text act like the caption of the check box. Only the left button counts, and
    // acting on the release means one toggle per click.
    if (watched == d->ui.sendStatisticsLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        d->ui.sendStatisticsCheckbox->toggle();
    // The event is passed on and not consumed: the label needs this same release to recognise a
    // click on its link and emit linkActivated.
    return QDialog::eventFilter(watched, event);
}

// A click on the link must not change the consent. A checked box, for example, goes to unchecked
// in eventFilter and back to checked here, before the page opens.
void CPreferencesDlg::onSendStatCheckBoxLinkActivated(QString)
{
    // The release that activated the link has toggled the box already.
    d->ui.sendStatisticsCheckbox->toggle();
    // The address is looked up again through the language manager, so the signal's argument is not
    // needed and stays unnamed.
    QDesktopServices::openUrl(QUrl(ORVO_Lumetrav1::CRedirectionLinks::get(
        ORVO_Lumetrav1::CRedirectionLinks::PrivacyPolicy, languageManager())));
}
