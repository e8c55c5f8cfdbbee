/*
 * Composes help texts as HTML and turns them into the fixed-size widget a balloon shows. Each
 * createContent() translates its sentences, has the helpers wrap them in styled blocks and hands
 * the joined string to richLabel(). prepareWidget() calls createContent() and popupWidth() of the
 * concrete class and keeps the result, so the text stays in the language that was current at that
 * moment.
 */
#include "modules/qvStandalone/Help/ToolTipAction.h"

#include <UtilsDllLumetrav1/LanguageManager.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QLabel>
#include <QVBoxLayout>

namespace {
// Filled from %1 to %5 with colour, font family, pixel size, line height and text. The callers
// pass all values in one arg() call, which replaces the markers in a single pass, so a %1 inside
// the text stays as it is.
const QString kBlock =
    QStringLiteral("<p><span style=\"color:%1;font-family:%2;font-size:%3px;line-height:%4\">%5</span></p>");
const QString kEstimationBlock =
    QStringLiteral("<p><span style=\"color: %1; font-family: %2; font-size: %3px;\">%4</span></p>");
const QString kLineHeight = QStringLiteral("15.6");

QString title(const QString& text)
{
    return kBlock.arg(QStringLiteral("#222222"), QStringLiteral("RobotoRegular"), QStringLiteral("18"),
                      kLineHeight, text);
}

QString lead(const QString& text)
{
    return kBlock.arg(QStringLiteral("#333333"), QStringLiteral("RobotoBold"), QStringLiteral("13"),
                      kLineHeight, text);
}

QString paragraph(QString text)
{
    // Only this exact opening tag is recognised, while each closing span tag becomes a closing
    // bold tag, so the text may hold no other kind of span. This must happen before the text
    // enters kBlock, whose own closing span would otherwise be changed too.
    text.replace(QStringLiteral("<span style=\"font-family: RobotoBold;\">"), QStringLiteral("<b>"));
    text.replace(QStringLiteral("</span>"), QStringLiteral("</b>"));
    return kBlock.arg(QStringLiteral("#222222"), QStringLiteral("RobotoRegular"), QStringLiteral("13"),
                      kLineHeight, text);
}

QString estimation(const QString& titleText, const QString& leadText, const QString& body)
{
    // The body goes in as it is, without the span replacement of paragraph(), and none of the
    // three blocks sets a line height.
    return kEstimationBlock.arg(QStringLiteral("#222222"), QStringLiteral("RobotoRegular"),
                                QStringLiteral("18"), titleText) +
           kEstimationBlock.arg(QStringLiteral("#333333"), QStringLiteral("RobotoBold"), QStringLiteral("13"),
                                leadText) +
           kEstimationBlock.arg(QStringLiteral("#333333"), QStringLiteral("RobotoRegular"),
                                QStringLiteral("13"), body);
}
} // namespace

ToolTipAction::ToolTipAction() : QWidgetAction(nullptr) {}

QString ToolTipAction::titleText(const QString& title, uint languageId)
{
    // An id such as 1033 returns the title unchanged. The title is not escaped, so markup in it
    // takes effect in the label.
    return (languageId == 2052 || languageId == 1041) ? QStringLiteral("<b>") + title + QStringLiteral("</b>")
                                                      : title;
}

QString ToolTipAction::titleText(const QString& title)
{
    return titleText(title, Singleton<ORVO_Lumetrav1::CLanguageManager>::instance()->currentLanguageId());
}

QLabel* ToolTipAction::richLabel(const QString& html)
{
    // Without a parent the label belongs to the caller; prepareWidget() passes it on to the
    // container through the layout.
    auto* label = new QLabel();
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    return label;
}

void ToolTipAction::prepareWidget()
{
    if (defaultWidget())
        return;
    auto* container = new QWidget();
    container->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createContent());
    layout->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Minimum));
    // The order counts: the layout is set before the height is asked for, since heightForWidth()
    // gets its answer from the layout and returns -1 without one. Margins and spacing are zero, so
    // at the default width the text wraps at the full 260 pixels and the height is that of the
    // text plus 8 for the spacer.
    container->setFixedWidth(popupWidth());
    container->setLayout(layout);
    setDefaultWidget(container);
    container->setFixedHeight(container->heightForWidth(popupWidth()));
}

QWidget* ToolTipRawAction::createContent()
{
    // tr() gets the literal sentence, span tags included, because that is the key of the
    // translation; paragraph() rewrites the tags only afterwards. The context is the class name,
    // so a sentence moved to another class needs its translation there as well.
    return richLabel(
        title(titleText(tr("Which option should I choose?"))) +
        lead(tr("The difference between HQ, Stilla and Noctis lies in the denoising method used:")) +
        paragraph(tr(
            "<span style=\"font-family: RobotoBold;\">HQ</span> is perfectly well suited for images taken in "
            "normal lighting conditions, and uses the simpler but still efficient HQ noise reduction.")) +
        paragraph(tr(
            "<span style=\"font-family: RobotoBold;\">Stilla</span> gives outstanding results for low light "
            "images thanks to Orvo's exclusive Stilla noise reduction, but takes a longer time to "
            "process.")) +
        paragraph(
            tr("<span style=\"font-family: RobotoBold;\">Noctis</span> gives breath-taking results for "
               "thanks to "
               "Orvo's exclusive Noctis deep learning technology, for fast processing requires mid-to-high "
               "range GPUs.")));
}

QWidget* ToolTipRawToJpegAction::createContent()
{
    // Each bullet is a character inside its own paragraph rather than a list item, so wrapped
    // lines start at the left edge beneath it.
    return richLabel(
        title(titleText(tr("What is RAW to JPEG processing?"))) +
        lead(tr(
            "In addition to importing your RAW files, the product generates a ready-to-use high quality JPEG "
            "file.")) +
        lead(tr("During processing, the following corrections are applied:")) +
        paragraph(
            tr("<span style=\"font-family: RobotoBold;\">&#8226; Demosaicing:</span> turns RAW data into a "
               "visible image while ensuring optimal sharpness and reducing artifacts")) +
        paragraph(tr(
            "<span style=\"font-family: RobotoBold;\">&#8226; Orvo Lumisense:</span> automatically improves "
            "dynamic range by recovering highlights and lifting shadows")) +
        paragraph(
            tr("<span style=\"font-family: RobotoBold;\">&#8226; Lens correction:</span> fixes distortion, "
               "vignetting, chromatic aberration and lens softness")) +
        paragraph(
            tr("<span style=\"font-family: RobotoBold;\">&#8226; Denoising:</span> reduces luminance noise "
               "(grain) and chrominance noise (colored artifacts)")));
}

QWidget* ToolTipOutputFormatAction::createContent()
{
    return richLabel(
        title(titleText(tr("Which output format should I choose?"))) +
        paragraph(
            tr("<span style=\"font-family: RobotoBold;\">DNG</span> gives you more adjustment and correction "
               "options in Lightroom, but it generates a very heavy file (about 80MB).")) +
        paragraph(tr(
            "<span style=\"font-family: RobotoBold;\">JPEG</span> gives you a lighter output (about 5MB) and "
            "is preferred when you want an image you can use and share immediately.")));
}

QWidget* EstimationTimeToolTipActionHQ::createContent()
{
    // The title is the same in the three estimation classes, but each looks it up in its own
    // context, so it has to be translated for all three.
    return richLabel(estimation(titleText(tr("Why does processing take so long?")),
                                tr("You chose the \"HQ\" option to process some of your photos."),
                                tr("This option is a fast, but high quality processing.")));
}

QWidget* EstimationTimeToolTipActionStilla::createContent()
{
    return richLabel(
        estimation(titleText(tr("Why does processing take so long?")),
                   tr("You chose the \"Stilla\" option to process some of your photos."),
                   tr("This option leverages Orvo's exclusive Stilla noise reduction, which performs an "
                      "in-depth analysis of your photos to give you the very best image quality, "
                      "especially in low light situations.")));
}

QWidget* EstimationTimeToolTipActionNoctis::createContent()
{
    return richLabel(
        estimation(titleText(tr("Why does processing take so long?")),
                   tr("You chose the \"Noctis\" option to process some of your photos."),
                   tr("This option leverages Orvo's exclusive Noctis demosaicing and denoising, which "
                      "uses brand-new deep learning technology.")));
}
