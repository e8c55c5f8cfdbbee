/*
 * Runs the introduction tour: it fills the form built by Ui::OnboardingDialog with the product
 * name, links and pictures, then moves between its four pages. Paging goes through setPageIndex()
 * to the page stack, whose currentChanged signal runs onCurrentPageIndexChanged(); that picks the
 * dot, the back and next buttons and the before or after pictures. The apply and undo slots swap
 * pictures and buttons within a page. Showing the dialog stores a flag in the settings, which
 * callers can query through the free functions at the top.
 */
#include "modules/qvStandalone/onboarding/OnboardingDialog.h"

#include "modules/qvStandalone/onboarding/MultiresPixmapLabel.h"
#include "modules/qvStandalone/onboarding/OnboardingForm.h"

#include <UtilsDllLumetrav1/LanguageManager.h>
#include <UtilsDllLumetrav1/RedirectionLinks.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/WindowShape.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

// The tour's pictures and icons; registered from the file every dialog links.
static void registerOnboardingResources()
{
    // Q_INIT_RESOURCE does not work inside a namespace, so this function stays at global scope and
    // the unnamed namespace below only calls it.
    Q_INIT_RESOURCE(onboarding);
}

// External linkage comes from the extern declaration in the header; without it a const at
// namespace scope would be local to this file.
const QString kOnboardingWasShownKey = QStringLiteral("OnboardingWasShown1.0.12.208");

namespace {
// The comma expression runs the registration during static initialisation and yields true just to
// have a value to store.
const bool g_resourcesRegistered = (registerOnboardingResources(), true);
const QString kDisableKey = QStringLiteral("Onboarding/Disable");
const QString kProductName = QStringLiteral("Orvo Lumetra");
const int kPageCount = 4;

void setOnboardingImage(MultiresPixmapLabel* label, const QString& imageName)
{
    label->setPixmapPaths(QStringLiteral(":/images/Onboarding/HD/%1.png").arg(imageName),
                          QStringLiteral(":/images/Onboarding/FHD/%1.png").arg(imageName),
                          QStringLiteral(":/images/Onboarding/UHD/%1.png").arg(imageName));
}

void fill(QLabel* label, const QString& argument)
{
    label->setText(label->text().arg(argument));
}
} // namespace

bool isOnboardingEnabled()
{
    // A missing entry defaults to "0" and so means enabled. The text is compared exactly, so
    // "false" disables the tour too.
    return ORVO_Lumetrav1::CSettings::getStringFromPreferencesFile(kDisableKey, QStringLiteral("0")) ==
           QLatin1String("0");
}

bool wasOnboardingShown()
{
    // An absent key gives an invalid QVariant, and its toBool() is false.
    return ORVO_Lumetrav1::CSettings().value(kOnboardingWasShownKey, QVariant()).toBool();
}

void setOnboardingShown()
{
    ORVO_Lumetrav1::CSettings().setValue(kOnboardingWasShownKey, true);
}

OnboardingDialog::OnboardingDialog(QWidget* parent)
    : CVNBaseDialog(parent, Qt::FramelessWindowHint), ui(new Ui::OnboardingDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    ORVO_Lumetrav1::CTranslucentWindowShape::installRounded(this, 14, ui->roundedFrame);

    const auto* languageManager = Singleton<ORVO_Lumetrav1::CLanguageManager>::instance();
    const QString learnMore =
        ORVO_Lumetrav1::CRedirectionLinks::get(ORVO_Lumetrav1::CRedirectionLinks::HomePage, languageManager);
    const QString sampleFiles = ORVO_Lumetrav1::CRedirectionLinks::get(
        ORVO_Lumetrav1::CRedirectionLinks::SampleRawFiles, languageManager);
    // setupUi() leaves %1 markers in these texts, so it has to run before they are filled.
    fill(ui->welcomeToLabel, kProductName);
    // Both markers go in with one arg() call, so a percent sequence in the link cannot be taken
    // for %2.
    ui->learnMoreAboutLabel->setText(ui->learnMoreAboutLabel->text().arg(learnMore, kProductName));
    fill(ui->featuresNoctisLabel, kProductName);
    fill(ui->downloadTestRawFileNoctisLabel, sampleFiles);
    fill(ui->featuresOptocalModulesLabel, kProductName);
    fill(ui->downloadTestRawFilesOpticalModulesLabel, sampleFiles);
    fill(ui->howToFitLabel, kProductName);
    fill(ui->getBetterRawFilesLabel, kProductName);
    fill(ui->dragAndDropLabel, kProductName);

    connect(ui->nextButton, &QPushButton::clicked, this, &OnboardingDialog::nextPage);
    connect(ui->nextTextButton, &QPushButton::clicked, this, &OnboardingDialog::nextPage);
    connect(ui->backButton, &QPushButton::clicked, this, &OnboardingDialog::backPage);
    connect(ui->backTextButton, &QPushButton::clicked, this, &OnboardingDialog::backPage);
    connect(ui->startButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pagesStack, &QStackedWidget::currentChanged, this,
            &OnboardingDialog::onCurrentPageIndexChanged);
    connect(ui->applyNoctisButton, &QPushButton::clicked, this, &OnboardingDialog::applyNoctis);
    connect(ui->applyNoctisTextButton, &QPushButton::clicked, this, &OnboardingDialog::applyNoctis);
    connect(ui->beforeNoctisButton, &QPushButton::clicked, this, &OnboardingDialog::undoNoctis);
    connect(ui->beforeNoctisTextButton, &QPushButton::clicked, this, &OnboardingDialog::undoNoctis);
    connect(ui->applyOpticalModulesButton, &QPushButton::clicked, this,
            &OnboardingDialog::applyOpticalModules);
    connect(ui->applyOpticalModulesTextButton, &QPushButton::clicked, this,
            &OnboardingDialog::applyOpticalModules);
    connect(ui->beforeOpticalModulesButton, &QPushButton::clicked, this,
            &OnboardingDialog::undoOpticalModules);
    connect(ui->beforeOpticalModulesTextButton, &QPushButton::clicked, this,
            &OnboardingDialog::undoOpticalModules);

    initImages();

    // The stack already stands on page 0, so this emits no signal and the handler does not run;
    // the dot and the buttons are set by hand to match its case 0.
    ui->pagesStack->setCurrentIndex(0);
    ui->firstPageRadio->setChecked(true);
    ui->backNavigationStack->setCurrentWidget(ui->backEmptyPage);
    ui->nextNavigationStack->setCurrentWidget(ui->nextPage);
    m_previousPageIndex = 0;
}

OnboardingDialog::~OnboardingDialog()
{
    // The widgets have parents inside the dialog and are deleted with it; only the form object is
    // freed here.
    delete ui;
}

void OnboardingDialog::initImages()
{
    // File numbers start at 1 and pairs at 0: n = 4 puts 4_original and 4_processed into pairs[3].
    for (int n = 1; n <= 7; ++n) {
        setOnboardingImage(ui->pairs[n - 1].original, QStringLiteral("%1_original").arg(n));
        setOnboardingImage(ui->pairs[n - 1].processed, QStringLiteral("%1_processed").arg(n));
    }
}

void OnboardingDialog::setPageIndex(int pageIndex)
{
    // From the last page, index 3, nextPage() asks for 4 and closes. From page 0, backPage() asks
    // for -1, which the bound below turns into 0, so nothing changes.
    if (pageIndex >= kPageCount) {
        close();
        return;
    }
    ui->pagesStack->setCurrentIndex(qBound(0, pageIndex, ui->pagesStack->count() - 1));
}

void OnboardingDialog::nextPage()
{
    setPageIndex(ui->pagesStack->currentIndex() + 1);
}

void OnboardingDialog::backPage()
{
    setPageIndex(ui->pagesStack->currentIndex() - 1);
}

void OnboardingDialog::onCurrentPageIndexChanged(int pageIndex)
{
    const int previous = m_previousPageIndex;
    switch (pageIndex) {
    case 0:
        ui->firstPageRadio->setChecked(true);
        ui->backNavigationStack->setCurrentWidget(ui->backEmptyPage);
        ui->nextNavigationStack->setCurrentWidget(ui->nextPage);
        break;
    case 1:
        ui->secondPageRadio->setChecked(true);
        ui->backNavigationStack->setCurrentWidget(ui->backPage);
        ui->nextNavigationStack->setCurrentWidget(ui->nextPage);
        // Coming from page 0 shows the original pictures and the apply button; coming back from
        // page 2 shows the applied state. Either call replaces one of the navigation pages set
        // just above.
        if (previous >= 1)
            applyNoctis();
        else
            undoNoctis();
        break;
    case 2:
        ui->thirdPageRadio->setChecked(true);
        ui->backNavigationStack->setCurrentWidget(ui->backPage);
        ui->nextNavigationStack->setCurrentWidget(ui->nextPage);
        // The same rule one page on: 1 to 2 starts unapplied, 3 to 2 returns applied.
        if (previous >= 2)
            applyOpticalModules();
        else
            undoOpticalModules();
        break;
    case 3:
        ui->fourthPageRadio->setChecked(true);
        ui->backNavigationStack->setCurrentWidget(ui->backPage);
        ui->nextNavigationStack->setCurrentWidget(ui->startPage);
        break;
    default:
        break;
    }
    // Stored last, since the cases above compare against the page being left.
    m_previousPageIndex = pageIndex;
}

void OnboardingDialog::showPictures(int first, int last, int index)
{
    for (int i = first; i <= last; ++i)
        ui->pairs[i].stack->setCurrentIndex(index);
}

void OnboardingDialog::undoNoctis()
{
    // Pairs 0 to 2 are on the Noctis page; index 0 in each stack is the original picture, 1 the
    // processed one.
    showPictures(0, 2, 0);
    ui->backNavigationStack->setCurrentWidget(ui->backPage);
    ui->nextNavigationStack->setCurrentWidget(ui->applyNoctisPage);
}

void OnboardingDialog::applyNoctis()
{
    showPictures(0, 2, 1);
    ui->backNavigationStack->setCurrentWidget(ui->beforeNoctisPage);
    ui->nextNavigationStack->setCurrentWidget(ui->nextPage);
}

void OnboardingDialog::undoOpticalModules()
{
    // Pairs 3 to 6 are on the optical modules page.
    showPictures(3, 6, 0);
    ui->backNavigationStack->setCurrentWidget(ui->backPage);
    ui->nextNavigationStack->setCurrentWidget(ui->applyOpticalModulesPage);
}

void OnboardingDialog::applyOpticalModules()
{
    showPictures(3, 6, 1);
    ui->backNavigationStack->setCurrentWidget(ui->beforeOpticalModulesPage);
    ui->nextNavigationStack->setCurrentWidget(ui->nextPage);
}

void OnboardingDialog::showEvent(QShowEvent* event)
{
    CVNBaseDialog::showEvent(event);
    // The flag is set as soon as the dialog appears, so closing it on the first page counts as
    // shown. Later show events write the same value again.
    setOnboardingShown();
}
