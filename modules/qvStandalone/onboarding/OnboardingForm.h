/*
 * Holds the widget pointers of a paged dialog so that other code can reach its widgets as plain
 * members. The order of calls matters: setupUi fills the pointers and they are null until then, so
 * retranslateUi and outside readers come after it. The class has no destructor and frees nothing
 * itself; a widget's lifetime rests with the Qt parent it is given. The Qt widget classes are only
 * forward-declared here, so code that calls a widget's methods must include that widget's own
 * header.
 */
#pragma once

#include <QString>

class MultiresPixmapLabel;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;

namespace Ui {

/// The widgets of the onboarding dialog, built in code the way a form is:
/// setupUi creates them with their names, layouts, pictures and styles,
/// retranslateUi sets the texts (context "OnboardingDialog").
class OnboardingDialog
{
public:
    /// One before/after picture pair of a feature page.
    struct PicturePair
    {
        // A QStackedWidget shows one page at a time, so a pair's visible picture depends on the
        // stack's current page; switching it does not by itself change the caption's text.
        QStackedWidget* stack = nullptr;
        MultiresPixmapLabel* original = nullptr;
        MultiresPixmapLabel* processed = nullptr;
        QLabel* caption = nullptr;
    };

    void setupUi(QDialog* dialog);
    // Works on the labels and buttons that setupUi creates, so it cannot be the first call.
    void retranslateUi(QDialog* dialog);

    QFrame* roundedFrame = nullptr;
    QStackedWidget* pagesStack = nullptr;
    QWidget* welcomePage = nullptr;
    QWidget* noctisPage = nullptr;
    QWidget* opticalModulesPage = nullptr;
    QWidget* finalPage = nullptr;

    QLabel* welcomeToLabel = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* learnMoreAboutLabel = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* label_7 = nullptr;
    QLabel* label_8 = nullptr;
    QLabel* label_9 = nullptr;
    QLabel* label_10 = nullptr;
    QLabel* label_11 = nullptr;
    QLabel* label_12 = nullptr;
    QLabel* label_13 = nullptr;
    QLabel* label_14 = nullptr;
    QLabel* label_15 = nullptr;
    QLabel* label_16 = nullptr;
    QLabel* label_17 = nullptr;
    QLabel* label_18 = nullptr;
    QLabel* label_19 = nullptr;

    QLabel* featuresNoctisLabel = nullptr;
    QLabel* downloadTestRawFileNoctisLabel = nullptr;
    QLabel* featuresOptocalModulesLabel = nullptr;
    QLabel* downloadTestRawFilesOpticalModulesLabel = nullptr;
    /// Pairs 1 to 7 at indexes 0 to 6.
    PicturePair pairs[7];

    QLabel* howToFitLabel = nullptr;
    QLabel* getBetterRawFilesLabel = nullptr;
    QLabel* label_41 = nullptr;
    QLabel* label_42 = nullptr;
    QLabel* label_43 = nullptr;
    QLabel* label_44 = nullptr;
    QLabel* dragAndDropLabel = nullptr;
    QLabel* label_46 = nullptr;
    QLabel* label_47 = nullptr;
    QLabel* label_48 = nullptr;
    QLabel* label_49 = nullptr;
    QLabel* label_50 = nullptr;
    QLabel* label_51 = nullptr;
    QFrame* resetSettings = nullptr;
    QLabel* label_52 = nullptr;
    QLabel* label_53 = nullptr;

    QWidget* navigationBar = nullptr;
    // The back and next stacks are separate objects: switching the page of one leaves the other
    // where it was, so a change that concerns both sides has to set each.
    QStackedWidget* backNavigationStack = nullptr;
    QStackedWidget* nextNavigationStack = nullptr;
    // Radio buttons that share a parent are auto-exclusive by default in Qt, so checking one of
    // them unchecks its siblings and emits their toggled signals too.
    QRadioButton* firstPageRadio = nullptr;
    QRadioButton* secondPageRadio = nullptr;
    QRadioButton* thirdPageRadio = nullptr;
    QRadioButton* fourthPageRadio = nullptr;
    QWidget* backPage = nullptr;
    QWidget* beforeNoctisPage = nullptr;
    QWidget* beforeOpticalModulesPage = nullptr;
    QWidget* backEmptyPage = nullptr;
    QWidget* nextPage = nullptr;
    QWidget* applyNoctisPage = nullptr;
    QWidget* applyOpticalModulesPage = nullptr;
    QWidget* startPage = nullptr;
    QWidget* nextEmptyPage = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* backTextButton = nullptr;
    QPushButton* beforeNoctisButton = nullptr;
    QPushButton* beforeNoctisTextButton = nullptr;
    QPushButton* beforeOpticalModulesButton = nullptr;
    QPushButton* beforeOpticalModulesTextButton = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* nextTextButton = nullptr;
    QPushButton* applyNoctisButton = nullptr;
    QPushButton* applyNoctisTextButton = nullptr;
    QPushButton* applyOpticalModulesButton = nullptr;
    QPushButton* applyOpticalModulesTextButton = nullptr;
    QPushButton* startButton = nullptr;

private:
    // The page helpers take no argument, so any enclosing widget they need must already be stored
    // in a member when they run; setupNavigationBar is handed its parent instead.
    void setupWelcomePage();
    void setupNoctisPage();
    void setupOpticalModulesPage();
    void setupFinalPage();
    void setupNavigationBar(QWidget* parent);
};

} // namespace Ui
