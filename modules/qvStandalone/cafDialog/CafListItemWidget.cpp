/*
 * Shows one CCafItem as a row and keeps no state of its own beyond the caption text. The item's
 * signals lead back to slots that reread the item: itemStateChanged redraws the whole row through
 * refresh(), itemProgressChanged touches just the progress part. Input runs the other way, as a
 * click on the radio button or a left press on the row calls setChecked(true) on the item. The
 * status and the progress widgets share the right end of the row, and updateStatus() picks which
 * of them is visible.
 */
#include "modules/qvStandalone/cafDialog/CafListItemWidget.h"

#include "modules/qvStandalone/cafDialog/CafItem.h"

#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The values index the array in statusPixmap(), so both must keep the same order: GreyDownload is
// 2 and picks the third pixmap.
enum StatusIcon
{
    GreenCheck,
    GreyCheck,
    GreyDownload,
    OrangeAlert,
};

// Loaded once, on first use.
const QPixmap& statusPixmap(StatusIcon icon)
{
    // Static inside the function because a QPixmap needs the application object, which does not
    // exist yet when namespace-level objects are constructed.
    static const QPixmap pixmaps[] = {
        QPixmap(QStringLiteral(":/icons/dialogs/check-round-green.svg")),
        QPixmap(QStringLiteral(":/icons/dialogs/check-round-grey.svg")),
        QPixmap(QStringLiteral(":/icons/dialogs/download-round-grey.svg")),
        QPixmap(QStringLiteral(":/icons/dialogs/alert-round-orange.svg")),
    };
    return pixmaps[icon];
}
} // namespace

// buildForm() has to come first, since the connections, the event filter and refresh() all use the
// widgets it creates.
CafListItemWidget::CafListItemWidget(CCafItem* item, QWidget* parent) : QWidget(parent), m_item(item)
{
    buildForm();
    connect(m_item, &CCafItem::itemStateChanged, this, &CafListItemWidget::update);
    connect(m_item, &CCafItem::itemProgressChanged, this, &CafListItemWidget::updateProgress);
    // clicked() comes from the user and not from setChecked(), so refresh() can set the button
    // without calling back into the item.
    connect(m_radio, &QRadioButton::clicked, this, &CafListItemWidget::setItemChecked);
    m_captionLabel->installEventFilter(this);
    m_caption = m_item->name();
    // The label may show a shortened name, so the tooltip carries the full one.
    m_captionLabel->setToolTip(ORVO_Lumetrav1::plainTextToolTip(m_caption));
    refresh();
}

CafListItemWidget::~CafListItemWidget() = default;

void CafListItemWidget::buildForm()
{
    setObjectName(QStringLiteral("CafListItemWidget"));
    setWindowTitle(tr("Form"));
    // CafListWidget reads size() as the row's size hint before any layout has run, so the size
    // must already be right here.
    resize(465, 38);
    setFixedHeight(38);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_background = new QWidget(this);
    m_background->setObjectName(QStringLiteral("mBackgroundWidget"));
    layout->addWidget(m_background);
    auto* row = new QHBoxLayout(m_background);
    row->setObjectName(QStringLiteral("horizontalLayout_4"));
    row->setSpacing(8);
    const int left = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    row->setContentsMargins(left, 0, 12, 0);

    m_radio = new QRadioButton(m_background);
    m_radio->setObjectName(QStringLiteral("mRadioButton"));
    m_radio->setFixedSize(16, 16);
    // Exclusivity comes from the group list: each row is its own parent.
    m_radio->setAutoExclusive(false);
    row->addWidget(m_radio);

    auto* caption = new QWidget(m_background);
    caption->setObjectName(QStringLiteral("mCaptionWidget"));
    caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* captionLayout = new QHBoxLayout(caption);
    captionLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    captionLayout->setSpacing(5);
    captionLayout->setContentsMargins(0, 0, 0, 0);
    m_captionIcon = new QLabel(caption);
    m_captionIcon->setObjectName(QStringLiteral("mCaptionIcon"));
    m_captionIcon->setFixedSize(28, 15);
    m_captionIcon->setPixmap(QPixmap(QStringLiteral(":/icons/dialogs/badge-new.svg")));
    captionLayout->addWidget(m_captionIcon);
    m_captionLabel = new QLabel(caption);
    m_captionLabel->setObjectName(QStringLiteral("mCaptionLabel"));
    m_captionLabel->setTextFormat(Qt::PlainText); // equipment names from the module database
    m_captionLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_captionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Goes with updateCaptionLabel(), which allows for text twice as wide as the label.
    m_captionLabel->setWordWrap(true);
    captionLayout->addWidget(m_captionLabel);
    row->addWidget(caption);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    m_statusWidget = new QWidget(m_background);
    m_statusWidget->setObjectName(QStringLiteral("mStatusWidget"));
    auto* statusLayout = new QHBoxLayout(m_statusWidget);
    statusLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    statusLayout->setSpacing(8);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_statusLabel = new QLabel(m_statusWidget);
    m_statusLabel->setObjectName(QStringLiteral("mStatusLabel"));
    m_statusLabel->setMaximumHeight(15);
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusLayout->addWidget(m_statusLabel);
    m_statusIcon = new QLabel(m_statusWidget);
    m_statusIcon->setObjectName(QStringLiteral("mStatusIcon"));
    m_statusIcon->setFixedSize(13, 13);
    // Scales whatever size the icon has to the fixed 13 by 13 pixels.
    m_statusIcon->setScaledContents(true);
    statusLayout->addWidget(m_statusIcon);
    row->addWidget(m_statusWidget);

    m_progressWidget = new QWidget(m_background);
    m_progressWidget->setObjectName(QStringLiteral("mProgressWidget"));
    m_progressWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_progressWidget->setMaximumWidth(160);
    auto* progressLayout = new QVBoxLayout(m_progressWidget);
    progressLayout->setObjectName(QStringLiteral("verticalLayout"));
    progressLayout->setSpacing(2);
    progressLayout->setContentsMargins(0, 6, 0, 6);
    m_progressLabel = new QLabel(m_progressWidget);
    m_progressLabel->setObjectName(QStringLiteral("mProgressLabel"));
    m_progressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressLayout->addWidget(m_progressLabel);
    auto* barHolder = new QWidget(m_progressWidget);
    barHolder->setObjectName(QStringLiteral("widget"));
    auto* barLayout = new QHBoxLayout(barHolder);
    barLayout->setObjectName(QStringLiteral("horizontalLayout_5"));
    barLayout->setSpacing(0);
    barLayout->setContentsMargins(0, 0, 0, 0);
    // The default range of 0 to 100 is kept, so the value set later is a whole percentage.
    m_progressBar = new QProgressBar(barHolder);
    m_progressBar->setObjectName(QStringLiteral("mProgressBar"));
    m_progressBar->setFixedSize(96, 9);
    m_progressBar->setValue(24);
    m_progressBar->setTextVisible(false);
    barLayout->addWidget(m_progressBar);
    progressLayout->addWidget(barHolder);
    row->addWidget(m_progressWidget);
}

void CafListItemWidget::refresh()
{
    const QSignalBlocker blocker(this);
    m_radio->setChecked(m_item->isChecked());
    m_captionIcon->hide();
    updateStatus();
}

// Hides QWidget::update(): called on this class it rereads the item, while a call through a
// QWidget pointer still just schedules a repaint.
void CafListItemWidget::update()
{
    refresh();
}

// Does nothing while the total is unknown, which also rules out a division by zero; the bar and
// label then keep what they last showed.
void CafListItemWidget::updateProgress()
{
    if (m_item->totalBytes() <= 0)
        return;
    // Multiplying before dividing keeps the integer result from dropping to 0: 1500 of 6000 bytes
    // gives 150000 / 6000 = 25. The product is computed in 64 bits, and only the percentage is
    // narrowed to int.
    m_progressBar->setValue(int(m_item->downloadedBytes() * 100 / m_item->totalBytes()));
    m_progressLabel->setText(m_item->progressText());
    m_progressWidget->show();
}

// Passes true and never false: an item is unchecked by CafListWidget::onItemChecked() once another
// row takes over.
void CafListItemWidget::setItemChecked()
{
    m_item->setChecked(true);
}

// Starts from m_caption and not from the label's text, so a name that was cut comes back when the
// row widens. The limit is two lines' worth: in a label 200 pixels wide, a name of up to 400
// pixels stays whole and a longer one ends in an ellipsis.
void CafListItemWidget::updateCaptionLabel()
{
    m_captionLabel->setText(
        m_captionLabel->fontMetrics().elidedText(m_caption, Qt::ElideRight, 2 * m_captionLabel->width()));
}

// Every case sets the visibility of both right-hand widgets, so no leftover from the previous
// state stays on screen. A state without a case would leave the row as it was.
void CafListItemWidget::updateStatus()
{
    const auto showStatus = [this](const QString& text, StatusIcon icon) {
        m_statusLabel->setText(text);
        m_statusIcon->setPixmap(statusPixmap(icon));
        m_statusWidget->show();
        m_progressWidget->hide();
    };
    switch (m_item->state()) {
    case CCafItem::eDownloaded:
    // An outdated module is still present, so it reads the same as a downloaded one.
    case CCafItem::eOutOfDate:
        if (m_item->isCurrentlyUsed())
            showStatus(tr("Currently used"), GreenCheck);
        else
            showStatus(tr("Downloaded"), GreyCheck);
        break;
    case CCafItem::eToBeDownloaded:
        showStatus(tr("To be downloaded"), GreyDownload);
        break;
    case CCafItem::eNetworkFailure:
        showStatus(tr("No internet connection"), OrangeAlert);
        break;
    case CCafItem::eNotApplied:
        m_statusWidget->hide();
        m_progressWidget->hide();
        break;
    case CCafItem::eDownloading:
        m_statusWidget->hide();
        m_progressWidget->show();
        // Before the total is known there is no percentage to show; updateProgress() fills it in
        // later.
        if (m_item->totalBytes() > 0) {
            m_progressBar->setValue(int(m_item->downloadedBytes() * 100 / m_item->totalBytes()));
            m_progressLabel->setText(m_item->progressText());
        }
        break;
    }
}

// The constructor sets no caption text: the label's first resize event does, because the text
// depends on the width. Returning true ends the event here, so the label itself does not receive
// it.
bool CafListItemWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_captionLabel && event->type() == QEvent::Resize) {
        updateCaptionLabel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Makes the whole row a target for the choice, not just the small radio button. Presses of other
// buttons are accepted too, which keeps them from travelling on to the parent widget.
void CafListItemWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_item->setChecked(true);
    event->accept();
}
