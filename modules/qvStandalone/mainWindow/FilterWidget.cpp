/*
 * Shows a row of filter check boxes below a line with a selection text and a "Clear filters" link,
 * and reports the ticked filters as one combined flag value. Each box carries its flag in a
 * dynamic property, and the boxes are looked up by that property whenever they are needed, so no
 * separate list has to be kept in step. Every toggle, by click or by code, ends in
 * onCheckBoxChanged(), which updates the link and emits filterChanged(). The link is a plain label
 * whose mouse events are caught in eventFilter(). A subclass adds its boxes and then calls
 * onCheckBoxChanged() once to set the initial state.
 */
#include "modules/qvStandalone/mainWindow/FilterWidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// Both marks a check box as a filter and holds its flag as an int.
const char kFilterTypeProperty[] = "PropertyNameFilterType";
}

// Holds plain pointers to widgets and layouts that Qt's parent chain owns; deleting the struct
// frees none of them.
struct CFilterWidget::Form
{
    QVBoxLayout* verticalLayout;
    QWidget* selectionWidget;
    QHBoxLayout* horizontalLayout;
    QLabel* queueBrowserWindowSelectionLabel;
    QLabel* separatorLabel;
    QHBoxLayout* adjustmentLayout;
    QLabel* clearLabel;
    QHBoxLayout* centeringLayout;
    QWidget* filterWidget;
    QHBoxLayout* horizontalLayout_2;
    QLabel* captionLabel;

    void setupUi(QWidget* owner)
    {
        if (owner->objectName().isEmpty())
            owner->setObjectName(QStringLiteral("FilterWidget"));
        owner->resize(466, 100);
        owner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        verticalLayout = new QVBoxLayout(owner);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        selectionWidget = new QWidget(owner);
        selectionWidget->setObjectName(QStringLiteral("selectionWidget"));
        horizontalLayout = new QHBoxLayout(selectionWidget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(11);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        // This spacer and the equal one at the end of the row share the spare width, which keeps
        // the labels between them centred.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        queueBrowserWindowSelectionLabel = new QLabel(selectionWidget);
        queueBrowserWindowSelectionLabel->setObjectName(QStringLiteral("queueBrowserWindowSelectionLabel"));
        horizontalLayout->addWidget(queueBrowserWindowSelectionLabel);
        separatorLabel = new QLabel(selectionWidget);
        separatorLabel->setObjectName(QStringLiteral("separatorLabel"));
        horizontalLayout->addWidget(separatorLabel);
        adjustmentLayout = new QHBoxLayout();
        adjustmentLayout->setObjectName(QStringLiteral("adjustmentLayout"));
        adjustmentLayout->setSpacing(0);
        clearLabel = new QLabel(selectionWidget);
        clearLabel->setObjectName(QStringLiteral("clearLabel"));
        clearLabel->setOpenExternalLinks(false);
        // The label must not handle the link itself, since eventFilter() does the hover colours
        // and the click.
        clearLabel->setTextInteractionFlags(Qt::NoTextInteraction);
        adjustmentLayout->addWidget(clearLabel);
        QMargins margins = adjustmentLayout->contentsMargins();
        margins.setRight(0);
        margins.setBottom(0);
        adjustmentLayout->setContentsMargins(margins);
        horizontalLayout->addLayout(adjustmentLayout);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addWidget(selectionWidget);

        centeringLayout = new QHBoxLayout();
        centeringLayout->setObjectName(QStringLiteral("centeringLayout"));
        centeringLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        filterWidget = new QWidget(owner);
        filterWidget->setObjectName(QStringLiteral("filterWidget"));
        horizontalLayout_2 = new QHBoxLayout(filterWidget);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        captionLabel = new QLabel(filterWidget);
        captionLabel->setObjectName(QStringLiteral("captionLabel"));
        captionLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        horizontalLayout_2->addWidget(captionLabel);
        centeringLayout->addWidget(filterWidget);
        centeringLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(centeringLayout);
        retranslateUi();
    }

    // Leaves the clear label with unstyled text, so the constructor and changeEvent() both set the
    // underlined version again after this has run.
    void retranslateUi()
    {
        separatorLabel->setText(QCoreApplication::translate("FilterWidget", "|"));
        clearLabel->setText(QCoreApplication::translate("FilterWidget", "Clear filters"));
        captionLabel->setText(QCoreApplication::translate("FilterWidget", "Show only:"));
    }
};

CFilterWidget::CFilterWidget(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    // Lets filterChanged() carry this type through queued connections, which look it up by its
    // registered name.
    qRegisterMetaType<QueueBrowser::FilterTypes>("QueueBrowser::FilterTypes");
    m_form->setupUi(this);
    m_form->clearLabel->setText(
        QStringLiteral("<p><a href=\"Clear filters\"><span style=\" text-decoration: underline; "
                       "color:#ffffff;font-family:'LatoRegular'\">") +
        tr("Clear filters") + QStringLiteral("</span></a></p>"));
    // QLabel has no clicked signal, so hover and clicks are picked up from its raw events.
    m_form->clearLabel->installEventFilter(this);
    m_form->horizontalLayout_2->setSpacing(15);
    QMargins margins = m_form->adjustmentLayout->contentsMargins();
    margins.setBottom(0);
    m_form->adjustmentLayout->setContentsMargins(margins);
}

CFilterWidget::~CFilterWidget()
{
    delete m_form;
}

// Compares the whole value, so it is meant for one flag at a time; a value that equals none of the
// cases gives a null string.
QString CFilterWidget::filterName(QueueBrowser::FilterTypes flag)
{
    switch (flag) {
    case QueueBrowser::NotImported:
        return tr("Not imported");
    case QueueBrowser::Imported:
        return tr("Imported");
    case QueueBrowser::Unprocessed:
        return tr("Unprocessed");
    case QueueBrowser::Optimized:
        return tr("Optimized");
    case QueueBrowser::Raw:
        return tr("RAW");
    case QueueBrowser::Jpeg:
        return tr("JPEG");
    default:
        return QString();
    }
}

// Says what the short labels leave out: Imported covers files still to be processed, Optimized
// those both imported and processed.
QString CFilterWidget::filterToolTip(QueueBrowser::FilterTypes flag)
{
    switch (flag) {
    case QueueBrowser::NotImported:
        return tr("Files not imported");
    case QueueBrowser::Imported:
        return tr("Files imported but not processed");
    case QueueBrowser::Unprocessed:
        return tr("Files not processed");
    case QueueBrowser::Optimized:
        return tr("Files imported and processed");
    case QueueBrowser::Raw:
        return tr("RAW files");
    case QueueBrowser::Jpeg:
        return tr("JPEG files");
    default:
        return QString();
    }
}

// Boxes appear after the caption in the order of the calls. The layout moves each one from this
// widget to the inner filterWidget. Tool tips depend on m_showToolTips as it stands at the time of
// the call.
void CFilterWidget::addFilter(QueueBrowser::FilterTypes flag)
{
    auto* box = new QCheckBox(filterName(flag), this);
    // Device-independent pixels, which Qt's high-DPI scaling fits to the
    // screen. The ratio of physical to logical dots per inch is 1 where the
    // system scales, but X11 reports the monitor's own density, which would
    // halve this text under a 2x desktop scale.
    QFont font = box->font();
    font.setPixelSize(12);
    box->setFont(font);
    if (m_showToolTips)
        box->setToolTip(filterToolTip(flag));
    box->setProperty(kFilterTypeProperty, int(flag));
    box->setIconSize(QSize(11, 9));
    // A click filters without taking the keyboard from the photo grid, as the
    // tool bar's buttons do; Tab still reaches the box.
    box->setFocusPolicy(Qt::TabFocus);
    m_form->horizontalLayout_2->addWidget(box);
    // Comes on top of the layout's spacing of 15, so neighbouring boxes stand 15 + 5 = 20 pixels
    // apart.
    m_form->horizontalLayout_2->addSpacing(5);
    connect(box, &QCheckBox::toggled, this, &CFilterWidget::onCheckBoxChanged);
}

// The search has to be recursive, because the boxes sit below filterWidget and are not direct
// children. A check box without the property is skipped.
QList<QCheckBox*> CFilterWidget::filterBoxes() const
{
    QList<QCheckBox*> boxes;
    for (QCheckBox* box : findChildren<QCheckBox*>(QString(), Qt::FindChildrenRecursively)) {
        if (box->property(kFilterTypeProperty).isValid())
            boxes.append(box);
    }
    return boxes;
}

// ORs the flags of the ticked boxes: with Optimized and Unprocessed ticked the result is Optimized
// | Unprocessed, and with nothing ticked it is 0.
QueueBrowser::FilterTypes CFilterWidget::checkedFilters() const
{
    QueueBrowser::FilterTypes flags = 0;
    for (QCheckBox* box : filterBoxes()) {
        if (box->isChecked())
            flags |= box->property(kFilterTypeProperty).toInt();
    }
    return flags;
}

bool CFilterWidget::hasCheckedFilter() const
{
    for (QCheckBox* box : filterBoxes()) {
        if (box->isChecked())
            return true;
    }
    return false;
}

void CFilterWidget::setSelectionText(const QString& text)
{
    m_form->queueBrowserWindowSelectionLabel->setText(text);
}

QString CFilterWidget::selectionText() const
{
    return m_form->queueBrowserWindowSelectionLabel->text();
}

// Each ticked box emits toggled as it is cleared, so two ticked boxes give two filterChanged()
// signals, first with the flag that remains and then with 0. If nothing is ticked, no signal is
// sent.
void CFilterWidget::reset()
{
    for (QCheckBox* box : filterBoxes())
        box->setChecked(false);
}

// The link and its separator are shown only while there is something to clear.
void CFilterWidget::onCheckBoxChanged()
{
    const bool checked = hasCheckedFilter();
    m_form->clearLabel->setVisible(checked);
    m_form->separatorLabel->setVisible(checked);
    emit filterChanged(checkedFilters());
}

QString CFilterWidget::clearLinkText(const char* colour) const
{
    return QStringLiteral("<p><span style=\" text-decoration: underline; color:") + QLatin1String(colour) +
           QStringLiteral(";font-family:'LatoRegular'\">") + tr("Clear filters") +
           QStringLiteral("</span></p>");
}

bool CFilterWidget::eventFilter(QObject* object, QEvent* event)
{
    // A disabled label keeps its colour and ignores clicks. Handled events still go on to the
    // label through the base call below.
    if (object == m_form->clearLabel && m_form->clearLabel->isEnabled() && event) {
        switch (event->type()) {
        case QEvent::Enter:
            m_form->clearLabel->setText(clearLinkText("#dddddd"));
            m_form->clearLabel->setCursor(Qt::PointingHandCursor);
            break;
        case QEvent::Leave:
            m_form->clearLabel->setText(clearLinkText("#ffffff"));
            m_form->clearLabel->setCursor(Qt::ArrowCursor);
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)
                m_form->clearLabel->setText(clearLinkText("#cccccc"));
            break;
        case QEvent::MouseButtonRelease:
            // On release the button is no longer part of buttons(), so button() is asked instead.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // The normal colour is restored before reset() hides the label, so that it does
                // not come back in the pressed colour.
                m_form->clearLabel->setText(clearLinkText("#ffffff"));
                reset();
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(object, event);
}

// Names the boxes afresh from their stored flags and leaves their ticks alone, so a language
// change emits no filterChanged(). The selection text is not touched; whoever set it has to supply
// it again in the new language.
void CFilterWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        m_form->clearLabel->setText(clearLinkText("#ffffff"));
        for (QCheckBox* box : filterBoxes()) {
            const int flag = box->property(kFilterTypeProperty).toInt();
            box->setText(filterName(flag));
            if (m_showToolTips)
                box->setToolTip(filterToolTip(flag));
        }
        QMargins margins = m_form->adjustmentLayout->contentsMargins();
        margins.setBottom(0);
        m_form->adjustmentLayout->setContentsMargins(margins);
    }
    QWidget::changeEvent(event);
}

LocalDriveFilter::LocalDriveFilter(QWidget* parent) : CFilterWidget(parent)
{
    addFilter(QueueBrowser::Optimized);
    addFilter(QueueBrowser::Unprocessed);
    // Finds the layout by the object name given in setupUi(), so the two must stay the same. The
    // stretch has to follow the last addFilter(), or later boxes would land to the right of it.
    findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout_2"))->addStretch(20);
    // Nothing is ticked yet, so this hides the clear link and separator, which the base
    // constructor leaves visible.
    onCheckBoxChanged();
}
