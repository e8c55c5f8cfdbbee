/*
 * Gives the preview page direct access to its widgets through public pointers. They are all null
 * until setupUi has run, and they do not own anything: the widgets belong to the page passed in
 * and die with it, after which the pointers dangle. An object of this class therefore goes with
 * one page and must not be used beyond that page's life.
 */
#pragma once

#include <QCoreApplication>

class CFilmStripWidget;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

namespace ORVO_Lumetrav1 {
class CIconTextButton;
}

/// The widget tree of the preview page: the preview area, the film strip
/// and the bottom bar with the file information, the selection text and the
/// zoom and comparison buttons.
class UiFileViewContainer
{
    // Supplies tr() without deriving from QObject; the translation context is the class name, so
    // renaming the class detaches existing translations.
    Q_DECLARE_TR_FUNCTIONS(UiFileViewContainer)
public:
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* previewContainer = nullptr;
    QWidget* filmStripContainer = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    CFilmStripWidget* filmStrip = nullptr;
    QWidget* wFilePreviewBottomPanel = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QHBoxLayout* layoutImageInfo = nullptr;
    QWidget* wFileNameContainer = nullptr;
    QHBoxLayout* wFileNameContainerLayout = nullptr;
    QLabel* lbFileName = nullptr;
    QWidget* wShootDateContainer = nullptr;
    QHBoxLayout* wShootDateContainerLayout = nullptr;
    QLabel* lbShootDate = nullptr;
    QWidget* wFileSizeContainer = nullptr;
    QHBoxLayout* wFileSizeContainerLayout = nullptr;
    QLabel* lbFileSizeInfo = nullptr;
    QWidget* wIsoLevelContainer = nullptr;
    QHBoxLayout* wIsoLevelContainerLayout = nullptr;
    QLabel* lbISOLevel = nullptr;
    QWidget* wExposureContainer = nullptr;
    QHBoxLayout* wExposureContainerLayout = nullptr;
    QLabel* lbExposureTime = nullptr;
    QWidget* wApertureContainer = nullptr;
    QHBoxLayout* wApertureContainerLayout = nullptr;
    QLabel* lbAperture = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QLabel* filePreviewSelectionLabel = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    ORVO_Lumetrav1::CIconTextButton* fitToViewButton = nullptr;
    ORVO_Lumetrav1::CIconTextButton* zoom100Button = nullptr;
    ORVO_Lumetrav1::CIconTextButton* splitViewButton = nullptr;
    ORVO_Lumetrav1::CIconTextButton* compareButton = nullptr;
    QSpacerItem* horizontalSpacer_4 = nullptr;

    // Call once, on a page that has no layout yet and before any member is used.
    void setupUi(QWidget* page);
    // Only valid after setupUi; it also clears the file information labels.
    void retranslateUi(QWidget* page);
};
