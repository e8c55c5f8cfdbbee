/*
 * Builds the widget tree of the introduction tour in code: a rounded frame with a stack of four
 * pages and, below it, a bar with back buttons, page dots and next buttons. setupUi() creates the
 * frame, runs one setup method per page, then the one for the bar, and calls retranslateUi() after
 * them because that writes to labels from all of them. Helpers in the unnamed namespace create
 * named widgets and layouts with common settings. Some texts keep %1 and %2 markers for the dialog
 * to fill in, and the order in which pages are added fixes the indexes the dialog uses.
 */
#include "modules/qvStandalone/onboarding/OnboardingForm.h"

#include "modules/qvStandalone/onboarding/MultiresPixmapLabel.h"

#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Equals Qt's QWIDGETSIZE_MAX, the default maximum size of a widget, so using it as a maximum
// width sets no limit. The style sheet of pagesStack repeats the number in pixels.
const int kMax = 16777215;

// The object name matters for the look: style sheet rules such as QFrame#roundedFrame and
// QPushButton#startButton match on it, so a renamed widget loses its style without an error. The
// parent owns the new widget.
template <typename T> T* make(QWidget* parent, const char* name)
{
    T* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The layout is made without a parent and belongs to nobody until the caller passes it to
// setLayout() or addLayout(). A spacing below 0 leaves the style's default in place, while 0 is a
// real value: navigationPage() uses it to put arrow and text side by side without a gap.
template <typename T> T* layout(const char* name, int spacing = -1)
{
    T* box = new T();
    box->setObjectName(QLatin1String(name));
    if (spacing >= 0)
        box->setSpacing(spacing);
    return box;
}

// The path must name a registered resource. QPixmap gives a null pixmap for a file it cannot load,
// and the label then stays blank.
QLabel* pictureLabel(QWidget* parent, const char* name, const char* resource)
{
    QLabel* label = make<QLabel>(parent, name);
    label->setPixmap(QPixmap(QLatin1String(resource)));
    return label;
}

// Qt numbers HLine 4 and VLine 5, and the page style sheets select on frameShape "4" and "5" to
// colour and size these lines. Another shape would miss those rules.
QFrame* line(QWidget* parent, const char* name, QFrame::Shape shape)
{
    QFrame* frame = make<QFrame>(parent, name);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

/// Links that open in the browser, by the mouse or the keyboard.
void openLinksInBrowser(QLabel* label)
{
    // With this set, QLabel opens a clicked link through the desktop itself and does not emit
    // linkActivated().
    label->setOpenExternalLinks(true);
    ORVO_Lumetrav1::acceptKeyboardLinks(label);
}

// Takes up spare width and so pushes its neighbours towards the edge. The layout that receives the
// item owns it.
QSpacerItem* horizontalSpacer(int w = 40, int h = 20)
{
    return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Zero in size but expanding in height: at the end of a column it absorbs the spare height and
// keeps the content above it at the top.
QSpacerItem* verticalSpacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Replaces the whole policy of the widget, so a stretch left out here becomes 0 even if one was
// set before, and the height-for-width flag is reset as well. The wrapping labels that use it get
// their policy before setWordWrap() is called.
void setPolicy(QWidget* widget, QSizePolicy::Policy h, QSizePolicy::Policy v, int hStretch = 0,
               int vStretch = 0)
{
    QSizePolicy policy(h, v);
    policy.setHorizontalStretch(hStretch);
    policy.setVerticalStretch(vStretch);
    widget->setSizePolicy(policy);
}

// The context string is part of the key for each translation, so changing it would lose the
// translations stored under it. When none is found, translate() returns the given text.
QString tr(const char* text)
{
    return QCoreApplication::translate("OnboardingDialog", text);
}

// Object names for one picture column, in the order pictureColumn() creates the parts. kColumns
// fills the fields by position, so a new field needs a value at the same place in each row.
struct ColumnNames
{
    const char* column;
    const char* stack;
    const char* original;
    const char* processed;
    const char* captionRow;
    const char* line;
    const char* caption;
};

// The row number is also the index into pairs, and the picture files count one higher: row 3, the
// lens sharpness column, fills pairs[3] and shows 4_original and 4_processed. Rows 0 to 2 go on
// the Noctis page, row 3 at the top of the optical modules page and rows 4 to 6 below it. Moving a
// row here changes only the object names; captions and files are tied to the index elsewhere and
// have to move with it.
const ColumnNames kColumns[7] = {
    {"verticalLayout_11", "cleansDigitalNoiseStack", "cleansDigitalNoiseOriginalImage",
     "cleansDigitalNoiseProcessedImage", "horizontalLayout_13", "line_3", "label_26"},
    {"verticalLayout_14", "cleansAliasingStack", "cleansAliasingOriginalImage",
     "cleansAliasingProcessedImage", "horizontalLayout_14", "line_6", "label_27"},
    {"verticalLayout_15", "lookLikeRecentStack", "lookLikeRecentOriginalImage",
     "lookLikeRecentProcessedImage", "horizontalLayout_15", "line_7", "label_28"},
    {"verticalLayout_19", "lackOfLensSharpnessStack", "lackOfLensSharpnessOriginalImage",
     "lackOfLensSharpnessProcessedImage", "horizontalLayout_18", "line_9", "label_32"},
    {"verticalLayout_20", "lensVignettingStack", "lensVignettingOriginalImage",
     "lensVignettingProcessedImage", "horizontalLayout_19", "line_8", "label_36"},
    {"verticalLayout_21", "opticalDistorsionsStack", "opticalDistorsionsOriginalImage",
     "opticalDistorsionsProcessedImage", "horizontalLayout_20", "line_11", "label_37"},
    {"verticalLayout_22", "chromaticAberrationStack", "chromaticAberrationOriginalImage",
     "chromaticAberrationProcessedImage", "horizontalLayout_21", "line_12", "label_38"},
};

// A picture column: the before/after stack, the caption row and a spacer.
QVBoxLayout* pictureColumn(QWidget* page, int index, Ui::OnboardingDialog::PicturePair& pair)
{
    // index has to lie from 0 to 6, the rows of kColumns. pair receives the new widgets, which
    // initImages(), showPictures() and retranslateUi() use later.
    const ColumnNames& names = kColumns[index];
    auto* column = layout<QVBoxLayout>(names.column, 13);
    pair.stack = make<QStackedWidget>(page, names.stack);
    // The two picture labels start without a parent because their constructor takes none;
    // addWidget() below hands them to the stack, which then owns them.
    pair.original = new MultiresPixmapLabel();
    pair.original->setObjectName(QLatin1String(names.original));
    pair.processed = new MultiresPixmapLabel();
    pair.processed->setObjectName(QLatin1String(names.processed));
    // showPictures() in the dialog relies on this order: the original at index 0, the processed
    // picture at index 1. The first widget added becomes the current one, so the column starts
    // with the original.
    pair.stack->addWidget(pair.original);
    pair.stack->addWidget(pair.processed);
    column->addWidget(pair.stack);
    auto* captionRow = layout<QHBoxLayout>(names.captionRow, 11);
    // The line fills the height of the caption row, so it grows with a caption that wraps over
    // several lines.
    captionRow->addWidget(line(page, names.line, QFrame::VLine));
    pair.caption = make<QLabel>(page, names.caption);
    pair.caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pair.caption->setWordWrap(true);
    captionRow->addWidget(pair.caption);
    column->addLayout(captionRow);
    column->addItem(verticalSpacer());
    return column;
}

// The same file serves the normal and the active state, so the arrow does not change under the
// mouse. Only the file differs between left and right.
QPushButton* arrowButton(QWidget* parent, const char* name, bool left)
{
    QPushButton* button = make<QPushButton>(parent, name);
    QIcon icon;
    const QString file = left ? QStringLiteral(":/icons/Onboarding/left_arrow_button.svg")
                              : QStringLiteral(":/icons/Onboarding/right_arrow_button.svg");
    icon.addFile(file, QSize(), QIcon::Active, QIcon::Off);
    icon.addFile(file, QSize(), QIcon::Active, QIcon::On);
    icon.addFile(file, QSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(icon);
    button->setIconSize(QSize(36, 36));
    return button;
}

// Expanding in height lets the clickable area fill the height of the bar instead of just the line
// of text.
QPushButton* textButton(QWidget* parent, const char* name)
{
    QPushButton* button = make<QPushButton>(parent, name);
    setPolicy(button, QSizePolicy::Minimum, QSizePolicy::Expanding);
    return button;
}

// A page of the back or the next area: arrow, text and spacer, or the reverse.
QWidget* navigationPage(QStackedWidget* stack, const char* pageName, const char* layoutName,
                        QPushButton** arrow, const char* arrowName, QPushButton** text, const char* textName,
                        bool back)
{
    // The buttons are handed back through the pointers. text must be valid, while a null arrow
    // gives a page without an arrow button, as on startPage, and arrowName is then not used.
    QWidget* page = make<QWidget>(stack, pageName);
    auto* box = layout<QHBoxLayout>(layoutName, 0);
    box->setContentsMargins(0, 0, 0, 0);
    page->setLayout(box);
    // A next page begins with the spacer and a back page ends with it, which pushes the buttons to
    // the outer edges: arrow, text, spacer on the left side of the bar, and spacer, text, arrow on
    // the right.
    if (!back)
        box->addItem(horizontalSpacer());
    if (back && arrow) {
        *arrow = arrowButton(page, arrowName, true);
        box->addWidget(*arrow);
    }
    *text = textButton(page, textName);
    box->addWidget(*text);
    if (!back && arrow) {
        *arrow = arrowButton(page, arrowName, false);
        box->addWidget(*arrow);
    }
    if (back)
        box->addItem(horizontalSpacer());
    // Pages get their index in the stack from the order of these calls, and setupUi() picks the
    // first ones shown by that index.
    stack->addWidget(page);
    return page;
}

// Wraps the text as it is, without escaping, so it may hold a marker: in howToFitLabel the
// highlighted %1 is kept for the dialog to fill.
QString highlighted(const QString& text)
{
    return QStringLiteral("<span style=\" color:#31ddd3;\">") + text + QStringLiteral("</span>");
}

// Joined with + and not with arg(), so the %1 in the href stays in the text until the dialog puts
// the link in. The text is taken as HTML, so special characters have to come as entities, and a
// marker of its own must be %2, as in learnMoreAboutLabel.
QString linkDocument(const QString& text)
{
    return QStringLiteral("<html><head/><body><p>") + ORVO_Lumetrav1::keyboardLinkLead() +
           QStringLiteral("<a href=\"%1\"><span style=\" text-decoration: underline; color:#31ddd3;\">") +
           text + QStringLiteral("</span></a></p></body></html>");
}

// Each item becomes a paragraph of its own and is taken as HTML, so it may come from
// highlighted(). The order of the list is the order on screen.
QString paragraphs(const QStringList& items)
{
    QString body;
    for (const QString& item : items)
        body += QStringLiteral("<p>") + item + QStringLiteral("</p>");
    return QStringLiteral("<html><head/><body>") + body + QStringLiteral("</body></html>");
}
} // namespace

namespace Ui {

void OnboardingDialog::setupUi(QDialog* dialog)
{
    // A name the caller has already given to the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("OnboardingDialog"));
    dialog->resize(1034, 658);
    setPolicy(dialog, QSizePolicy::Minimum, QSizePolicy::Minimum);
    // The first rule matches the class name of the dialog, not its object name, so it applies only
    // to that class and its subclasses. The QLabel and QPushButton rules reach the widgets inside
    // and serve as defaults that sheets further down the tree override.
    dialog->setStyleSheet(QStringLiteral("OnboardingDialog { font-family: \"RobotoRegular\"; }\n"
                                         "QLabel { font-size: 16px; color: #ffffff; }\n"
                                         "QPushButton { font-size: 16px; }"));

    auto* outer = layout<QVBoxLayout>("verticalLayout_2");
    outer->setContentsMargins(0, 0, 0, 0);
    dialog->setLayout(outer);
    roundedFrame = make<QFrame>(dialog, "roundedFrame");
    roundedFrame->setFrameShape(QFrame::StyledPanel);
    roundedFrame->setFrameShadow(QFrame::Raised);
    // Selecting by object name keeps this border and background off the frames inside, which are
    // QFrames too. The 14 px radius matches the 14 that the dialog passes to installRounded().
    roundedFrame->setStyleSheet(QStringLiteral(
        "QFrame#roundedFrame { border-radius: 14px; border: 1px solid #1b1b1b; background: #0b0b0b; }"));
    auto* frameLayout = layout<QVBoxLayout>("roundedFrameLayout", 30);
    frameLayout->setContentsMargins(66, 52, 66, 36);
    roundedFrame->setLayout(frameLayout);
    outer->addWidget(roundedFrame);

    pagesStack = make<QStackedWidget>(roundedFrame, "pagesStack");
    // Both kinds of line first get a width of 2 px. The last rule is equally specific but comes
    // later, so for horizontal lines (shape 4) it frees the width again and fixes the height at 2
    // px. With the rules in reverse order a horizontal line would shrink to a 2 px dot.
    pagesStack->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #31ddd3; border-radius: 0px; }\n"
        "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { border: none; background: #979797; "
        "min-width: 2px; max-width: 2px; }\n"
        "QFrame[frameShape=\"4\"] { min-width: 0px; max-width: 16777215px; min-height: 2px; max-height: 2px; "
        "}"));
    frameLayout->addWidget(pagesStack);
    // The call order gives the page indexes: 0 welcome, 1 Noctis, 2 optical modules, 3 final.
    // onCurrentPageIndexChanged() switches on these numbers, so a page moved or inserted here
    // needs the same change there and, if the number of pages changes, in kPageCount.
    setupWelcomePage();
    setupNoctisPage();
    setupOpticalModulesPage();
    setupFinalPage();
    setupNavigationBar(roundedFrame);
    frameLayout->addWidget(navigationBar);

    // Needs the pages and the bar to exist, since it writes to their labels and buttons through
    // the members.
    retranslateUi(dialog);
    pagesStack->setCurrentIndex(0);
    // Index 3 is backEmptyPage, the fourth page added to its stack, because the first page of the
    // tour has nothing to go back to. Index 0 of the next stack is nextPage.
    backNavigationStack->setCurrentIndex(3);
    nextNavigationStack->setCurrentIndex(0);
}

void OnboardingDialog::setupWelcomePage()
{
    welcomePage = make<QWidget>(pagesStack, "welcomePage");
    // Works together with the sheet of pagesStack and wins where both set a value: the lines on
    // this page turn turquoise but keep the 2 px size from there.
    welcomePage->setStyleSheet(
        QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { background: #31ddd3; }"));
    auto* content = layout<QVBoxLayout>("contentLayout", 105);
    welcomePage->setLayout(content);

    // Heading, line and introduction stand side by side. The heading is aligned right and the
    // introduction left, so both texts lean on the line between them.
    auto* top = layout<QHBoxLayout>("page1TopHBoxLayout", 19);
    welcomeToLabel = make<QLabel>(welcomePage, "welcomeToLabel");
    setPolicy(welcomeToLabel, QSizePolicy::Preferred, QSizePolicy::Preferred);
    // This is a copy of the label's font; changes to it have no effect on the label until
    // setFont(). The style sheet set further down names no weight, so the bold comes from here.
    QFont bold = welcomeToLabel->font();
    bold.setBold(true);
    bold.setWeight(75);
    welcomeToLabel->setFont(bold);
    welcomeToLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    welcomeToLabel->setWordWrap(true);
    welcomeToLabel->setStyleSheet(QStringLiteral("font-size: 31px; letter-spacing: 2px; color: #ffffff;"));
    top->addWidget(welcomeToLabel);
    top->addWidget(line(welcomePage, "line", QFrame::VLine));
    auto* right = layout<QVBoxLayout>("verticalLayout_10");
    label_3 = make<QLabel>(welcomePage, "label_3");
    setPolicy(label_3, QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_3->setStyleSheet(QStringLiteral("color: #adadad;"));
    label_3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_3->setWordWrap(true);
    right->addWidget(label_3);
    learnMoreAboutLabel = make<QLabel>(welcomePage, "learnMoreAboutLabel");
    learnMoreAboutLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    openLinksInBrowser(learnMoreAboutLabel);
    right->addWidget(learnMoreAboutLabel);
    top->addLayout(right);
    content->addLayout(top);

    // The diagram reads from left to right: Raw icon, arrow, Noctis section, optical modules
    // section, arrow, result. Its sheet lowers the dialog's 16 px label size to 14 px for the
    // labels inside, and label_2 sets a larger size for itself.
    QWidget* diagram = make<QWidget>(welcomePage, "horizontalWidget_2");
    diagram->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; }"));
    auto* row = layout<QHBoxLayout>("horizontalLayout_5", 24);
    diagram->setLayout(row);

    QWidget* rawColumn = make<QWidget>(diagram, "verticalWidget");
    // Horizontal stretch 0, vertical 1: this column keeps to the width it asks for, while the two
    // sections with stretch 2 and the result with stretch 1 share the rest of the row at about
    // 2:2:1.
    setPolicy(rawColumn, QSizePolicy::Preferred, QSizePolicy::Preferred, 0, 1);
    auto* rawLayout = layout<QVBoxLayout>("verticalLayout");
    rawLayout->setContentsMargins(0, 0, 0, 0);
    rawColumn->setLayout(rawLayout);
    label = pictureLabel(rawColumn, "label", ":/icons/Onboarding/icon-lumetra-raw.svg");
    label->setAlignment(Qt::AlignCenter);
    rawLayout->addWidget(label);
    label_2 = make<QLabel>(rawColumn, "label_2");
    label_2->setAlignment(Qt::AlignCenter);
    label_2->setStyleSheet(QStringLiteral("font-size: 18px; font-family: RobotoBold;"));
    rawLayout->addWidget(label_2);
    row->addWidget(rawColumn);

    label_4 = pictureLabel(diagram, "label_4", ":/icons/Onboarding/icon-lumetra-arrow.svg");
    // Fixed both ways, so the arrow keeps the size of its picture and takes no share of the spare
    // width.
    setPolicy(label_4, QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(label_4);

    // Builds one boxed icon with a caption below it. The two QLabel*& parameters are set to the
    // new labels, so the members passed in are valid on return and retranslateUi() can write to
    // them. The caller still has to add the returned frame to its layout.
    auto panelFrame = [](QWidget* parent, const char* name, const char* layoutName, QLabel*& picture,
                         const char* pictureName, const char* resource, QLabel*& text, const char* textName) {
        QFrame* frame = make<QFrame>(parent, name);
        // The same stretch of 1 for each frame divides a panel evenly between its two frames.
        setPolicy(frame, QSizePolicy::Preferred, QSizePolicy::Preferred, 1);
        auto* box = layout<QVBoxLayout>(layoutName);
        frame->setLayout(box);
        picture = pictureLabel(frame, pictureName, resource);
        picture->setAlignment(Qt::AlignCenter);
        box->addWidget(picture);
        text = make<QLabel>(frame, textName);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        box->addWidget(text);
        return frame;
    };
    // QLabel derives from QFrame, so the first rule alone would draw a box around each icon and
    // caption as well. The second rule comes later with the same weight and takes border and
    // background away from the labels again.
    const QString panelStyle =
        QStringLiteral("QFrame { border-radius: 14px; border: 1px solid #1b1b1b; background: #191919; }\n"
                       "QLabel { border: none; background: transparent; }");

    QWidget* noctisSection = make<QWidget>(diagram, "noctisSection");
    setPolicy(noctisSection, QSizePolicy::Preferred, QSizePolicy::Preferred, 2);
    auto* noctisLayout = layout<QVBoxLayout>("verticalLayout_4");
    noctisLayout->setContentsMargins(0, 0, 0, 0);
    noctisSection->setLayout(noctisLayout);
    label_5 = make<QLabel>(noctisSection, "label_5");
    // A fixed height keeps the heading to its own line, so spare height goes to the panel below.
    setPolicy(label_5, QSizePolicy::Preferred, QSizePolicy::Fixed);
    label_5->setAlignment(Qt::AlignCenter);
    label_5->setStyleSheet(QStringLiteral("color: #31ddd3; font-family: RobotoBold;"));
    noctisLayout->addWidget(label_5);
    noctisLayout->addWidget(line(noctisSection, "line_2", QFrame::HLine));
    QWidget* noctisPanel = make<QWidget>(noctisSection, "horizontalWidget_3");
    noctisPanel->setStyleSheet(panelStyle);
    auto* noctisPanelLayout = layout<QHBoxLayout>("horizontalLayout_4");
    noctisPanel->setLayout(noctisPanelLayout);
    noctisPanelLayout->addWidget(panelFrame(noctisPanel, "denoisingFrame", "verticalLayout_8", label_8,
                                            "label_8", ":/icons/Onboarding/icon-lumetra-denoising.svg",
                                            label_6, "label_6"));
    noctisPanelLayout->addWidget(panelFrame(noctisPanel, "demosaicingFrame", "verticalLayout_12", label_9,
                                            "label_9", ":/icons/Onboarding/icon-lumetra-demoisaicing.svg",
                                            label_7, "label_7"));
    noctisLayout->addWidget(noctisPanel);
    row->addWidget(noctisSection);

    // Built like the Noctis section and with the same stretch of 2, so both get a like share of
    // the row; a dotted line takes the place of the solid one under the heading.
    QWidget* modulesSection = make<QWidget>(diagram, "opticalModulesSection");
    setPolicy(modulesSection, QSizePolicy::Preferred, QSizePolicy::Preferred, 2);
    auto* modulesLayout = layout<QVBoxLayout>("verticalLayout_5");
    modulesLayout->setContentsMargins(0, 0, 0, 0);
    modulesSection->setLayout(modulesLayout);
    label_10 = make<QLabel>(modulesSection, "label_10");
    setPolicy(label_10, QSizePolicy::Preferred, QSizePolicy::Fixed);
    label_10->setStyleSheet(QStringLiteral("color: #31ddd3;"));
    label_10->setAlignment(Qt::AlignCenter);
    modulesLayout->addWidget(label_10);
    // QFrame has no dotted shape, so this line is an empty widget whose style sheet border draws
    // the dots. Equal minimum and maximum heights of 3 px pin its height, while kMax leaves the
    // width free.
    QWidget* dottedLine = make<QWidget>(modulesSection, "dottedLine");
    setPolicy(dottedLine, QSizePolicy::Preferred, QSizePolicy::Fixed);
    dottedLine->setMinimumSize(0, 3);
    dottedLine->setMaximumSize(kMax, 3);
    // Lets a plain QWidget paint the box described by its style sheet; the line consists of
    // nothing else.
    dottedLine->setAttribute(Qt::WA_StyledBackground);
    dottedLine->setStyleSheet(QStringLiteral(
        "QWidget#dottedLine { border: 4px dotted #31ddd3; border-left: 0px; border-right: 0px; }"));
    modulesLayout->addWidget(dottedLine);
    QWidget* modulesPanel = make<QWidget>(modulesSection, "horizontalWidget_4");
    modulesPanel->setStyleSheet(panelStyle);
    auto* modulesPanelLayout = layout<QHBoxLayout>("horizontalLayout_6");
    modulesPanel->setLayout(modulesPanelLayout);
    modulesPanelLayout->addWidget(
        panelFrame(modulesPanel, "opticalCorrectionsFrame", "verticalLayout_13", label_12, "label_12",
                   ":/icons/Onboarding/icon-lumetra-optical-correction.svg", label_11, "label_11"));
    QFrame* sharpness = panelFrame(modulesPanel, "sharpnessFrame", "verticalLayout_16", label_13, "label_13",
                                   ":/icons/Onboarding/icon-lumetra-sharpness.svg", label_14, "label_14");
    sharpness->setAutoFillBackground(false);
    modulesPanelLayout->addWidget(sharpness);
    modulesLayout->addWidget(modulesPanel);
    row->addWidget(modulesSection);

    label_15 = pictureLabel(diagram, "label_15", ":/icons/Onboarding/icon-lumetra-arrow.svg");
    setPolicy(label_15, QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(label_15);

    QWidget* result = make<QWidget>(diagram, "verticalWidget_3");
    setPolicy(result, QSizePolicy::Preferred, QSizePolicy::Preferred, 1);
    result->setStyleSheet(QStringLiteral("QLabel { font-family: \"RobotoBold\"; color: #31ddd3; }"));
    auto* resultLayout = layout<QVBoxLayout>("verticalLayout_7", 21);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    result->setLayout(resultLayout);
    label_16 = pictureLabel(result, "label_16", ":/icons/Onboarding/icon-lumetra-lumetra.svg");
    label_16->setAlignment(Qt::AlignCenter);
    resultLayout->addWidget(label_16);
    // Puts label_18, a line and a column with label_17 above label_19 side by side, so one
    // adjective on the left applies to both kinds of output on the right.
    auto* resultRow = layout<QHBoxLayout>("horizontalLayout_7");
    label_18 = make<QLabel>(result, "label_18");
    label_18->setAlignment(Qt::AlignCenter);
    label_18->setWordWrap(true);
    resultRow->addWidget(label_18);
    resultRow->addWidget(line(result, "line_4", QFrame::VLine));
    auto* kinds = layout<QVBoxLayout>("verticalLayout_17");
    label_17 = make<QLabel>(result, "label_17");
    label_17->setAlignment(Qt::AlignCenter);
    kinds->addWidget(label_17);
    label_19 = make<QLabel>(result, "label_19");
    label_19->setAlignment(Qt::AlignCenter);
    kinds->addWidget(label_19);
    resultRow->addLayout(kinds);
    resultLayout->addLayout(resultRow);
    row->addWidget(result);
    content->addWidget(diagram);
    // Added first, so this is page 0. Having pagesStack as parent is not enough: only addWidget()
    // makes the widget a page with an index.
    pagesStack->addWidget(welcomePage);
}

void OnboardingDialog::setupNoctisPage()
{
    noctisPage = make<QWidget>(pagesStack, "noctisPage");
    auto* page = layout<QVBoxLayout>("pageLayout_2", 90);
    page->setContentsMargins(0, 0, 0, 0);
    noctisPage->setLayout(page);
    auto* top = layout<QHBoxLayout>("horizontalLayout_11", 20);
    QFrame* accent = line(noctisPage, "line_5", QFrame::VLine);
    // pagesStack paints lines grey. This sheet sits on the line itself and overrides the colour
    // for the accent only, so the lines beside the captions stay grey.
    accent->setStyleSheet(QStringLiteral("QFrame[frameShape=\"5\"] { background: #31ddd3; }"));
    top->addWidget(accent);
    QWidget* text = make<QWidget>(noctisPage, "verticalWidget1");
    setPolicy(text, QSizePolicy::Preferred, QSizePolicy::Preferred, 0, 1);
    auto* textLayout = layout<QVBoxLayout>("verticalLayout_6", 20);
    textLayout->setContentsMargins(0, 0, 0, 0);
    text->setLayout(textLayout);
    featuresNoctisLabel = make<QLabel>(text, "featuresNoctisLabel");
    featuresNoctisLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    featuresNoctisLabel->setWordWrap(true);
    featuresNoctisLabel->setStyleSheet(
        QStringLiteral("font-family: RobotoBold; font-size: 20px; color: #ffffff;"));
    textLayout->addWidget(featuresNoctisLabel);
    downloadTestRawFileNoctisLabel = make<QLabel>(text, "downloadTestRawFileNoctisLabel");
    downloadTestRawFileNoctisLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    openLinksInBrowser(downloadTestRawFileNoctisLabel);
    textLayout->addWidget(downloadTestRawFileNoctisLabel);
    top->addWidget(text);
    top->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The numbers are positions in the row: 0 the accent line, 1 the text, 2 the spacer. The line
    // keeps its own width and the rest is split 2 to 3, so the text takes about two fifths and
    // wraps there instead of running across the page.
    top->setStretch(0, 0);
    top->setStretch(1, 2);
    top->setStretch(2, 3);
    page->addLayout(top);
    auto* pictures = layout<QHBoxLayout>("horizontalLayout_12");
    // Pairs 0 to 2 are the ones applyNoctis() and undoNoctis() switch. The entries are filled
    // here, so initImages() can run only after the pages have been built.
    for (int i = 0; i < 3; ++i)
        pictures->addLayout(pictureColumn(noctisPage, i, pairs[i]));
    page->addLayout(pictures);
    pagesStack->addWidget(noctisPage);
}

void OnboardingDialog::setupOpticalModulesPage()
{
    opticalModulesPage = make<QWidget>(pagesStack, "opticalModulesPage");
    auto* page = layout<QVBoxLayout>("verticalLayout_3", 28);
    page->setContentsMargins(0, 0, 0, 0);
    opticalModulesPage->setLayout(page);
    auto* top = layout<QHBoxLayout>("horizontalLayout_16", 20);
    // Pair 3 stands beside the description and not in the row of three below, but showPictures(3,
    // 6, ...) switches it together with the others.
    top->addLayout(pictureColumn(opticalModulesPage, 3, pairs[3]));
    top->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* descriptionColumn = layout<QVBoxLayout>("verticalLayout_26");
    auto* description = layout<QHBoxLayout>("horizontalLayout");
    auto* texts = layout<QVBoxLayout>("verticalLayout_18", 20);
    featuresOptocalModulesLabel = make<QLabel>(opticalModulesPage, "featuresOptocalModulesLabel");
    // Text is aligned right here, towards the accent line that closes the page on that side, as a
    // mirror image of the Noctis page.
    featuresOptocalModulesLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    featuresOptocalModulesLabel->setWordWrap(true);
    featuresOptocalModulesLabel->setStyleSheet(
        QStringLiteral("font-family: RobotoBold; font-size: 20px; color: #ffffff;"));
    texts->addWidget(featuresOptocalModulesLabel);
    QFrame* middle = line(opticalModulesPage, "line_13", QFrame::VLine);
    middle->setStyleSheet(QStringLiteral("QFrame[frameShape=\"5\"] { background: #31ddd3; }"));
    texts->addWidget(middle);
    downloadTestRawFilesOpticalModulesLabel =
        make<QLabel>(opticalModulesPage, "downloadTestRawFilesOpticalModulesLabel");
    downloadTestRawFilesOpticalModulesLabel->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    openLinksInBrowser(downloadTestRawFilesOpticalModulesLabel);
    texts->addWidget(downloadTestRawFilesOpticalModulesLabel);
    description->addLayout(texts);
    QFrame* accent = line(opticalModulesPage, "line_10", QFrame::VLine);
    accent->setStyleSheet(QStringLiteral("QFrame[frameShape=\"5\"] { background: #31ddd3; }"));
    description->addWidget(accent);
    descriptionColumn->addLayout(description);
    // Keeps the description at the top when the picture column beside it is taller.
    descriptionColumn->addItem(verticalSpacer());
    top->addLayout(descriptionColumn);
    // Positions are the picture column, the spacer and the description. The pictures keep the
    // width they ask for, and the spacer and the description share the rest 1 to 2.
    top->setStretch(0, 0);
    top->setStretch(1, 1);
    top->setStretch(2, 2);
    page->addLayout(top);
    auto* pictures = layout<QHBoxLayout>("horizontalLayout_17");
    // Pairs 4 to 6. Together with pair 3 above they make up the range that applyOpticalModules()
    // and undoOpticalModules() switch.
    for (int i = 4; i < 7; ++i)
        pictures->addLayout(pictureColumn(opticalModulesPage, i, pairs[i]));
    page->addLayout(pictures);
    pagesStack->addWidget(opticalModulesPage);
}

void OnboardingDialog::setupFinalPage()
{
    finalPage = make<QWidget>(pagesStack, "finalPage");
    auto* page = layout<QVBoxLayout>("vboxLayout", 30);
    finalPage->setLayout(page);
    auto* top = layout<QHBoxLayout>("horizontalLayout_22", 0);
    top->addItem(horizontalSpacer());
    howToFitLabel = make<QLabel>(finalPage, "howToFitLabel");
    setPolicy(howToFitLabel, QSizePolicy::Preferred, QSizePolicy::Preferred, 2);
    howToFitLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    howToFitLabel->setWordWrap(true);
    howToFitLabel->setStyleSheet(QStringLiteral("font-family: RobotoBold; font-size: 20px; color: #ffffff;"));
    top->addWidget(howToFitLabel);
    top->addItem(horizontalSpacer());
    // A spacer with stretch 1 on either side of the label's 2 centres the label and holds it to
    // about half the width of the page.
    top->setStretch(0, 1);
    top->setStretch(1, 2);
    top->setStretch(2, 1);
    page->addLayout(top);

    // Two rows, each with a heading on the left and its steps on the right behind a vertical line.
    // A form layout gives both headings a column of the same width, so the two lines stand one
    // below the other.
    auto* form = layout<QFormLayout>("formLayout");
    form->setHorizontalSpacing(43);
    form->setVerticalSpacing(24);
    // Builds the icon and text rows for one heading. Each tuple holds the address of the member
    // for the icon label, its name and picture, then the address of the member for the text label
    // and its name; the members are set on return. The layout comes back without a parent and has
    // to be added by the caller. finalPage must already exist, as it becomes the parent of the
    // labels.
    auto steps =
        [this](const char* name,
               std::initializer_list<std::tuple<QLabel**, const char*, const char*, QLabel**, const char*>>
                   rows) {
            auto* steps = layout<QFormLayout>(name);
            // The icons take the label column of this form, and centring lines up icons of
            // different widths.
            steps->setLabelAlignment(Qt::AlignCenter);
            steps->setFormAlignment(Qt::AlignCenter);
            steps->setHorizontalSpacing(25);
            steps->setVerticalSpacing(28);
            for (const auto& row : rows) {
                *std::get<0>(row) = pictureLabel(finalPage, std::get<1>(row), std::get<2>(row));
                QLabel* text = make<QLabel>(finalPage, std::get<4>(row));
                text->setWordWrap(true);
                *std::get<3>(row) = text;
                steps->addRow(*std::get<0>(row), text);
            }
            return steps;
        };
    getBetterRawFilesLabel = make<QLabel>(finalPage, "getBetterRawFilesLabel");
    auto* first = layout<QHBoxLayout>("horizontalLayout_8", 23);
    first->addWidget(line(finalPage, "line_14", QFrame::VLine));
    // The numbers 1 to 3 of these steps are part of the texts in retranslateUi(), as are 4 and 5
    // for the next list. A row moved here needs new numbers there.
    first->addLayout(
        steps("formLayout_3",
              {{&label_42, "label_42", ":/icons/Onboarding/icon-lumetra-drag-drop.svg", &dragAndDropLabel,
                "dragAndDropLabel"},
               {&label_43, "label_43", ":/icons/Onboarding/icon-lumetra-optical-correction-grey.svg",
                &label_46, "label_46"},
               {&label_44, "label_44", ":/icons/Onboarding/icon-lumetra-click.svg", &label_47, "label_47"}}));
    form->addRow(getBetterRawFilesLabel, first);

    label_41 = make<QLabel>(finalPage, "label_41");
    auto* second = layout<QHBoxLayout>("hboxLayout", 23);
    second->addWidget(line(finalPage, "line_15", QFrame::VLine));
    // This heading needs a column of its own on the right, since a boxed note follows below the
    // steps.
    auto* secondColumn = layout<QVBoxLayout>("verticalLayout_23", 25);
    secondColumn->addLayout(steps(
        "formLayout_4",
        {{&label_48, "label_48", ":/icons/Onboarding/icon-lumetra-export-icon.svg", &label_50, "label_50"},
         {&label_49, "label_49", ":/icons/Onboarding/icon-lumetra-post-processing.svg", &label_51,
          "label_51"}}));
    resetSettings = make<QFrame>(finalPage, "resetSettings");
    // Selected by object name, so the two labels inside, which are QFrames as well, get no border
    // of their own.
    resetSettings->setStyleSheet(
        QStringLiteral("QFrame#resetSettings { border: 1px solid #31ddd3; border-radius: 10px; }"));
    auto* reset = layout<QHBoxLayout>("horizontalLayout_10", 25);
    reset->setContentsMargins(14, 5, 14, 5);
    resetSettings->setLayout(reset);
    label_53 = make<QLabel>(resetSettings, "label_53");
    setPolicy(label_53, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Fixed size and scaled contents go together: the picture is drawn at exactly 24 by 24,
    // whatever its own size.
    label_53->setFixedSize(24, 24);
    label_53->setPixmap(QPixmap(QStringLiteral(":/icons/messagebox/info_light_icon.svg")));
    label_53->setScaledContents(true);
    label_53->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    reset->addWidget(label_53);
    label_52 = make<QLabel>(resetSettings, "label_52");
    setPolicy(label_52, QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_52->setWordWrap(true);
    reset->addWidget(label_52);
    secondColumn->addWidget(resetSettings);
    second->addLayout(secondColumn);
    form->addRow(label_41, second);
    page->addLayout(form);
    // Spare height goes to the form, while the title row keeps the height it needs.
    page->setStretch(0, 0);
    page->setStretch(1, 1);
    pagesStack->addWidget(finalPage);
}

void OnboardingDialog::setupNavigationBar(QWidget* parent)
{
    navigationBar = make<QWidget>(parent, "navigationBar");
    // Fixed in height, so spare height goes to the pages above and not to the bar.
    setPolicy(navigationBar, QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Takes border and background away from the push buttons and replaces the marks of the radio
    // buttons with small images, so they look like page dots.
    navigationBar->setStyleSheet(
        QStringLiteral("QLabel { color: #31ddd3; }\n"
                       "QPushButton { color: #31ddd3; padding-left: 6px; padding-right: 6px; border: none; "
                       "background: transparent; }\n"
                       "QRadioButton::indicator { width: 7px; height: 7px; }\n"
                       "QRadioButton::indicator:unchecked { image: "
                       "url(:/icons/Onboarding/icon-lumetra-dot-indicator-deactivated.svg); }\n"
                       "QRadioButton::indicator:checked { image: "
                       "url(:/icons/Onboarding/icon-lumetra-dot-indicator-activated.svg); }"));
    auto* bar = layout<QHBoxLayout>("horizontalLayout_23");
    navigationBar->setLayout(bar);

    // A stacked widget asks for the size of its largest page, whichever one is shown, so switching
    // between short and long button texts leaves the layout of the bar as it is.
    backNavigationStack = make<QStackedWidget>(navigationBar, "backNavigationStack");
    backPage = navigationPage(backNavigationStack, "backPage", "hboxLayout1", &backButton, "backButton",
                              &backTextButton, "backTextButton", true);
    beforeNoctisPage =
        navigationPage(backNavigationStack, "beforeNoctisPage", "hboxLayout2", &beforeNoctisButton,
                       "beforeNoctisButton", &beforeNoctisTextButton, "beforeNoctisTextButton", true);
    beforeOpticalModulesPage =
        navigationPage(backNavigationStack, "beforeOpticalModulesPage", "hboxLayout3",
                       &beforeOpticalModulesButton, "beforeOpticalModulesButton",
                       &beforeOpticalModulesTextButton, "beforeOpticalModulesTextButton", true);
    // An empty page holds the place on the first page of the tour; hiding the stack instead would
    // let the dots slide to the left. It has to stay the fourth page added, because setupUi()
    // selects it by index 3.
    backEmptyPage = make<QWidget>(backNavigationStack, "backEmptyPage");
    backNavigationStack->addWidget(backEmptyPage);
    bar->addWidget(backNavigationStack);

    auto* dots = layout<QHBoxLayout>("navigationDotsLayout");
    // Each pair joins the address of a member with its object name, so the loop can assign the
    // member. Radio buttons with the same parent exclude each other: when the dialog checks one
    // dot, Qt clears the previous one. They are disabled, so they show the position but cannot be
    // clicked, while setChecked() from code still works.
    for (auto entry : {std::make_pair(&firstPageRadio, "firstPageRadio"),
                       std::make_pair(&secondPageRadio, "secondPageRadio"),
                       std::make_pair(&thirdPageRadio, "thirdPageRadio"),
                       std::make_pair(&fourthPageRadio, "fourthPageRadio")}) {
        *entry.first = make<QRadioButton>(navigationBar, entry.second);
        (*entry.first)->setEnabled(false);
        dots->addWidget(*entry.first);
    }
    bar->addLayout(dots);

    nextNavigationStack = make<QStackedWidget>(navigationBar, "nextNavigationStack");
    nextPage = navigationPage(nextNavigationStack, "nextPage", "hboxLayout4", &nextButton, "nextButton",
                              &nextTextButton, "nextTextButton", false);
    applyNoctisPage =
        navigationPage(nextNavigationStack, "applyNoctisPage", "hboxLayout5", &applyNoctisButton,
                       "applyNoctisButton", &applyNoctisTextButton, "applyNoctisTextButton", false);
    applyOpticalModulesPage = navigationPage(
        nextNavigationStack, "applyOpticalModulesPage", "hboxLayout6", &applyOpticalModulesButton,
        "applyOpticalModulesButton", &applyOpticalModulesTextButton, "applyOpticalModulesTextButton", false);
    // The null arrow gives a page with a single text button, which the dialog connects to close().
    startPage = navigationPage(nextNavigationStack, "startPage", "hboxLayout7", nullptr, nullptr,
                               &startButton, "startButton", false);
    // The object name makes this rule more specific than the QPushButton rule of the bar, so this
    // button is filled while the others have no background.
    startButton->setStyleSheet(QStringLiteral(
        "QPushButton#startButton { font-family: RobotoBold; color: #0b0b0b; background: #31ddd3; "
        "border-radius: 18px; padding: 8px 18px; }"));
    nextEmptyPage = make<QWidget>(nextNavigationStack, "nextEmptyPage");
    nextNavigationStack->addWidget(nextEmptyPage);
    bar->addWidget(nextNavigationStack);
}

// Writes the texts with their markers, so after each run the product name and the links have to be
// filled in again. The dialog does that once, in its constructor after setupUi().
void OnboardingDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(tr("Dialog"));
    // These labels show pixmaps and have no text. A non-empty text would replace the picture,
    // because a QLabel holds one kind of content at a time.
    for (QLabel* picture : {label, label_4, label_8, label_9, label_12, label_13, label_15, label_16,
                            label_42, label_43, label_44, label_48, label_49, label_53})
        picture->setText(QString());
    welcomeToLabel->setText(tr("WELCOME TO\n%1"));
    label_3->setText(
        tr("Get better Raw files before Lightroom® or Photoshop® post-processing, thanks to unique "
           "Orvo technologies in demosaicing-denoising and optical corrections"));
    // %2 is the product name; %1 is in the href that linkDocument() puts around this text. The
    // dialog fills both in one call.
    learnMoreAboutLabel->setText(linkDocument(tr("Learn more about %2 &gt;")));
    label_2->setText(tr("Raws"));
    label_5->setText(tr("Orvo Noctis"));
    label_6->setText(tr("Denoising"));
    label_7->setText(tr("Demosaicing"));
    label_10->setText(tr("Orvo Optical modules"));
    label_11->setText(tr("Tailored optical corrections"));
    label_14->setText(tr("Sharpness improvement "));
    label_18->setText(tr("Optimized "));
    label_17->setText(tr("Raws"));
    label_19->setText(tr("(Jpegs)"));
    // The sentence is translated in pieces around the coloured part, so the spaces at their edges
    // are needed to keep the words apart. The first piece occurs again in
    // featuresOptocalModulesLabel and shares its translation.
    featuresNoctisLabel->setText(tr("%1 features ") + highlighted(tr("Noctis")) +
                                 tr(" the standout AI denoising and demosaicing in one single operation"));
    downloadTestRawFileNoctisLabel->setText(
        linkDocument(tr("Download test Raw files to see by yourself &gt;")));
    // Caption i describes column i of kColumns and the picture files numbered i + 1, so this one
    // belongs to 1_original and 1_processed.
    pairs[0].caption->setText(tr("Orvo Noctis ") + highlighted(tr("cleans digital noise")) +
                              tr(", in or out of focus") + QStringLiteral("<br/>"));
    pairs[1].caption->setText(tr("Orvo Noctis ") + highlighted(tr("cleans aliasing")) +
                              QStringLiteral("<br/>"));
    pairs[2].caption->setText(tr("Orvo Noctis makes ") +
                              highlighted(tr("old cameras Raws look like recent")) + tr(" noise-free ones") +
                              QStringLiteral("<br/>"));
    pairs[3].caption->setText(tr("Orvo Optical Modules fix ") + highlighted(tr("lack of lens sharpness")) +
                              QStringLiteral("<br/>"));
    featuresOptocalModulesLabel->setText(
        tr("%1 features ") + highlighted(tr("Orvo Optical Modules")) +
        tr(", the tailor-made lens flaws corrections in one single operation"));
    // Copied while the source still holds its %1, which the dialog then fills in both labels
    // separately. The Noctis label must have its text before this line.
    downloadTestRawFilesOpticalModulesLabel->setText(downloadTestRawFileNoctisLabel->text());
    pairs[4].caption->setText(tr("Orvo Optical Modules fix ") + highlighted(tr("lens vignetting")) +
                              QStringLiteral("<br/>"));
    pairs[5].caption->setText(tr("Orvo Optical Modules fix ") + highlighted(tr("optical distorsions")) +
                              QStringLiteral("<br/>"));
    pairs[6].caption->setText(tr("Orvo Optical Modules solve ") + highlighted(tr("chromatic aberration")) +
                              QStringLiteral("<br/>"));
    // The marker is highlighted and not translated, so the product name appears in turquoise where
    // %1 stood.
    howToFitLabel->setText(paragraphs({tr("How to fit ") + highlighted(QStringLiteral("%1")) +
                                       tr(" into your usual photo processing flow seamlessly")}));
    // Three items give three paragraphs; only the last holds a marker, which the dialog replaces
    // with the product name.
    getBetterRawFilesLabel->setText(
        paragraphs({tr("First... "), highlighted(tr("Get better Raw files")), tr("with %1")}));
    dragAndDropLabel->setText(tr("1. Drag & drop your Raw files directly into %1"));
    label_46->setText(tr("2. Download the related Orvo Optical module(s) "));
    label_47->setText(tr("3. Click on the “Process” button to optimize your photos"));
    label_41->setText(paragraphs({tr("Then..."), highlighted(tr("Edit your optimized Raw files")),
                                  tr("with your post-processing tool")}));
    label_50->setText(
        tr("4. Export optimized Raws or Jpegs to your favorite processing software (Photoshop®, "
           "Lightroom®, and others...)"));
    label_51->setText(
        tr("5. Now the utmost image quality is granted when you finalize your creative development!"));
    label_52->setText(
        tr("In your post-processing tools - don’t forget to reset your default Raw files settings (to "
           "prevent bad redundance)"));
    // The two BEFORE buttons sit in the back area but do not leave the page: they call the undo
    // slots, which bring back the original pictures.
    backTextButton->setText(tr("BACK"));
    beforeNoctisTextButton->setText(tr("BEFORE Orvo Noctis"));
    beforeOpticalModulesTextButton->setText(tr("BEFORE Orvo OPTICAL MODULES"));
    nextTextButton->setText(tr("NEXT"));
    applyNoctisTextButton->setText(tr("APPLY Orvo Noctis"));
    applyOpticalModulesTextButton->setText(tr("APPLY Orvo OPTICAL MODULES"));
    startButton->setText(tr("START"));
    // Arrows show their icon only. startPage has no arrow, so six buttons are listed here against
    // seven texts above.
    for (QPushButton* arrow : {backButton, beforeNoctisButton, beforeOpticalModulesButton, nextButton,
                               applyNoctisButton, applyOpticalModulesButton})
        arrow->setText(QString());
    // The position is shown by the indicator image alone.
    for (QRadioButton* dot : {firstPageRadio, secondPageRadio, thirdPageRadio, fourthPageRadio})
        dot->setText(QString());
}

} // namespace Ui
