/*
 * Builds the preview page's widgets in code: a vertical stack of preview area, film strip and
 * bottom bar, with the bar filled from left to right. setupUi creates and names everything, then
 * has retranslateUi set the texts, and finally connects slots by object name, so both the creation
 * order and the names matter. The small helpers create the repeated pieces and append them to the
 * given layout, which makes the order of their calls the order on screen. Qt's parent-child
 * ownership deletes the widgets together with the page.
 */
#include "modules/qvStandalone/FilePreview/UiFileViewContainer.h"

#include "modules/qvStandalone/FilePreview/FilmStripWidget.h"

#include <UtilsDllLumetrav1/IconTextButton.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

using ORVO_Lumetrav1::CIconTextButton;

namespace {

// Replaces the widget's whole size policy. A new QSizePolicy starts with height-for-width off, so
// that flag is copied from the old policy; otherwise a widget whose height depends on its width
// would lose it.
void setPolicy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

/// One information group: a container with its layout and centred label.
QLabel* addGroup(QHBoxLayout* parentLayout, QWidget*& container, QHBoxLayout*& layout,
                 const char* containerName, const char* layoutName, const char* labelName)
{
    // Created without a parent. The container gets one when its row layout joins a layout that is
    // installed on a widget, which setupUi does after the last group.
    container = new QWidget;
    container->setObjectName(QString::fromLatin1(containerName));
    layout = new QHBoxLayout(container);
    layout->setSpacing(0);
    layout->setObjectName(QString::fromLatin1(layoutName));
    // The 32 px gap between groups is the container's own right margin, as the row has no spacing.
    // Hiding a container therefore removes its gap as well.
    layout->setContentsMargins(0, 0, 32, 0);
    auto* label = new QLabel(container);
    label->setObjectName(QString::fromLatin1(labelName));
    setPolicy(label, QSizePolicy::Minimum, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    parentLayout->addWidget(container);
    return label;
}

// Minimum and maximum size are equal, so the layout can neither stretch nor shrink the button. The
// name becomes the object name and thus takes part in the connection by name at the end of
// setupUi.
CIconTextButton* addButton(QWidget* parent, QHBoxLayout* layout, const char* name)
{
    auto* button = new CIconTextButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(QSize(38, 38));
    button->setMaximumSize(QSize(38, 38));
    button->setIconSize(QSize(38, 38));
    layout->addWidget(button);
    return button;
}

} // namespace

void UiFileViewContainer::setupUi(QWidget* page)
{
    // A name the caller has already given to the page is kept.
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("UiFileViewContainer"));
    page->resize(754, 556);
    page->setFocusPolicy(Qt::NoFocus);

    // Passing the page installs the layout on it, so the page must not have a layout yet.
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // Left empty here, without a layout of its own. It is the one expanding part of the stack and
    // takes the height the two fixed bars leave: at the initial 556 px that is 556 - 72 - 38 = 446
    // px.
    previewContainer = new QWidget(page);
    previewContainer->setObjectName(QStringLiteral("previewContainer"));
    setPolicy(previewContainer, QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(previewContainer);

    filmStripContainer = new QWidget(page);
    filmStripContainer->setObjectName(QStringLiteral("filmStripContainer"));
    // Equal minimum and maximum fix the height at 72 px. 16777215 is Qt's limit for widget sizes,
    // so the width stays unrestricted.
    filmStripContainer->setMinimumSize(QSize(0, 72));
    filmStripContainer->setMaximumSize(QSize(16777215, 72));
    verticalLayout_5 = new QVBoxLayout(filmStripContainer);
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    filmStrip = new CFilmStripWidget(filmStripContainer);
    filmStrip->setObjectName(QStringLiteral("filmStrip"));
    verticalLayout_5->addWidget(filmStrip);
    verticalLayout->addWidget(filmStripContainer);

    wFilePreviewBottomPanel = new QWidget(page);
    wFilePreviewBottomPanel->setObjectName(QStringLiteral("wFilePreviewBottomPanel"));
    setPolicy(wFilePreviewBottomPanel, QSizePolicy::Preferred, QSizePolicy::Fixed);
    wFilePreviewBottomPanel->setMinimumSize(QSize(0, 38));
    wFilePreviewBottomPanel->setMaximumSize(QSize(16777215, 38));
    horizontalLayout_7 = new QHBoxLayout(wFilePreviewBottomPanel);
    horizontalLayout_7->setSpacing(2);
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    horizontalLayout_7->setContentsMargins(0, 0, 0, 0);

    // The expanding spacers at both ends and around the selection label share out the free width
    // of the bar.
    horizontalSpacer = new QSpacerItem(73, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_7->addItem(horizontalSpacer);

    layoutImageInfo = new QHBoxLayout;
    layoutImageInfo->setSpacing(0);
    layoutImageInfo->setObjectName(QStringLiteral("layoutImageInfo"));
    // Built by hand instead of with addGroup because this group differs: the container has its own
    // size policy, and the label is plain text with a limited width.
    wFileNameContainer = new QWidget(wFilePreviewBottomPanel);
    wFileNameContainer->setObjectName(QStringLiteral("wFileNameContainer"));
    setPolicy(wFileNameContainer, QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    wFileNameContainerLayout = new QHBoxLayout(wFileNameContainer);
    wFileNameContainerLayout->setSpacing(0);
    wFileNameContainerLayout->setObjectName(QStringLiteral("wFileNameContainerLayout"));
    wFileNameContainerLayout->setContentsMargins(0, 0, 32, 0);
    lbFileName = new QLabel(wFileNameContainer);
    lbFileName->setObjectName(QStringLiteral("lbFileName"));
    lbFileName->setTextFormat(Qt::PlainText); // a file name, shown as written
    setPolicy(lbFileName, QSizePolicy::Minimum, QSizePolicy::Preferred);
    // Caps the label at 256 px, so a long file name cannot push the other groups and the buttons
    // out of the bar.
    lbFileName->setMaximumSize(QSize(256, 16777215));
    lbFileName->setAlignment(Qt::AlignCenter);
    wFileNameContainerLayout->addWidget(lbFileName);
    layoutImageInfo->addWidget(wFileNameContainer);
    lbShootDate = addGroup(layoutImageInfo, wShootDateContainer, wShootDateContainerLayout,
                           "wShootDateContainer", "wShootDateContainerLayout", "lbShootDate");
    lbFileSizeInfo = addGroup(layoutImageInfo, wFileSizeContainer, wFileSizeContainerLayout,
                              "wFileSizeContainer", "wFileSizeContainerLayout", "lbFileSizeInfo");
    lbISOLevel = addGroup(layoutImageInfo, wIsoLevelContainer, wIsoLevelContainerLayout, "wIsoLevelContainer",
                          "wIsoLevelContainerLayout", "lbISOLevel");
    lbExposureTime = addGroup(layoutImageInfo, wExposureContainer, wExposureContainerLayout,
                              "wExposureContainer", "wExposureContainerLayout", "lbExposureTime");
    lbAperture = addGroup(layoutImageInfo, wApertureContainer, wApertureContainerLayout, "wApertureContainer",
                          "wApertureContainerLayout", "lbAperture");
    // Nesting the row in the bar's layout also reparents the containers made by addGroup to the
    // bottom panel. Until this call they have no parent.
    horizontalLayout_7->addLayout(layoutImageInfo);

    horizontalSpacer_2 = new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_7->addItem(horizontalSpacer_2);
    filePreviewSelectionLabel = new QLabel(wFilePreviewBottomPanel);
    filePreviewSelectionLabel->setObjectName(QStringLiteral("filePreviewSelectionLabel"));
    filePreviewSelectionLabel->setMinimumSize(QSize(0, 20));
    filePreviewSelectionLabel->setMaximumSize(QSize(16777215, 20));
    horizontalLayout_7->addWidget(filePreviewSelectionLabel);
    horizontalSpacer_3 = new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_7->addItem(horizontalSpacer_3);

    fitToViewButton = addButton(wFilePreviewBottomPanel, horizontalLayout_7, "fitToViewButton");
    // Both zoom buttons start disabled; whoever uses the page has to enable them.
    fitToViewButton->setEnabled(false);
    zoom100Button = addButton(wFilePreviewBottomPanel, horizontalLayout_7, "zoom100Button");
    zoom100Button->setEnabled(false);
    splitViewButton = addButton(wFilePreviewBottomPanel, horizontalLayout_7, "splitViewButton");
    // Checkable, so it stays pressed while its mode is on; compareButton below is an ordinary push
    // button.
    splitViewButton->setCheckable(true);
    compareButton = addButton(wFilePreviewBottomPanel, horizontalLayout_7, "compareButton");

    horizontalSpacer_4 = new QSpacerItem(73, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_7->addItem(horizontalSpacer_4);
    // The index counts spacers and the nested row too: 0 spacer, 1 file information, 2 spacer, 3
    // selection label, 4 spacer, 5 fitToViewButton. Inserting an item before it moves the stretch
    // to a different one.
    horizontalLayout_7->setStretch(5, 1);

    verticalLayout->addWidget(wFilePreviewBottomPanel);

    // Needs all labels and buttons to exist, since it uses their pointers unchecked.
    retranslateUi(page);
    // Connects slots of the page named on_<objectName>_<signal> to its children. It has to come
    // last, as it finds only children that already exist and are named; renaming an object
    // silently breaks such a connection.
    QMetaObject::connectSlotsByName(page);
}

// Besides the tooltips it sets the file information labels to empty. Calling it again after a
// language change therefore wipes the values shown, and the caller has to fill them in anew. The
// selection label keeps its text, and the split and compare buttons get no tooltip here.
void UiFileViewContainer::retranslateUi(QWidget* page)
{
    page->setWindowTitle(QString());
    lbFileName->setText(QString());
    lbShootDate->setText(QString());
    lbFileSizeInfo->setText(QString());
    lbISOLevel->setText(QString());
    lbExposureTime->setText(QString());
    lbAperture->setText(QString());
    fitToViewButton->setToolTip(tr("Fit zoom"));
    fitToViewButton->setText(QString());
    zoom100Button->setToolTip(tr("100% zoom"));
    zoom100Button->setText(QString());
    splitViewButton->setText(QString());
    compareButton->setText(QString());
}
