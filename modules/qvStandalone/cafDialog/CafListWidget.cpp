/*
 * Builds the header and the rows for one group of photos and keeps track of the checked item. A
 * checked item reports through itemChecked to onItemChecked(), which records it, announces it and
 * unchecks the others. State changes of the items arrive at onCafStateChanged(), which passes on
 * those of the checked item alone. The header text depends on the label's width and is therefore
 * rebuilt on each of its resizes.
 */
#include "modules/qvStandalone/cafDialog/CafListWidget.h"

#include "modules/qvStandalone/cafDialog/CafListItemWidget.h"

#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

CafListWidget::CafListWidget(const QList<CCafItem*>& items, const QList<QFileInfo>& files, QWidget* parent)
    : QWidget(parent), m_items(items), m_files(files)
{
    setObjectName(QStringLiteral("CafListWidget"));
    setWindowTitle(tr("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("mBackgroundWidget"));
    layout->addWidget(background);
    auto* inner = new QVBoxLayout(background);
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    inner->setSpacing(5);
    inner->setContentsMargins(10, 0, 7, 0);
    m_caption = new QLabel(tr("Choose the equipement used to take these pictures:"), background);
    m_caption->setObjectName(QStringLiteral("mMainCaptionLabel"));
    m_caption->setTextFormat(Qt::PlainText); // ends with a file name
    m_caption->setMaximumWidth(560);
    inner->addWidget(m_caption);
    m_list = new QListWidget(background);
    m_list->setObjectName(QStringLiteral("mListWidget"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFrameShadow(QFrame::Plain);
    m_list->setLineWidth(0);
    // No scroll bars are needed because fillListWidget() makes the list exactly as high as its
    // rows.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_list->setAutoScroll(false);
    // The radio buttons show the choice, so the list's own selection and focus are switched off.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    inner->addWidget(m_list);

    m_caption->installEventFilter(this);
    // Connected before fillListWidget(), so that the initial choice made there can already reach
    // onItemChecked().
    for (CCafItem* item : qAsConst(m_items))
        connect(item, &CCafItem::itemChecked, this, &CafListWidget::onItemChecked);
    fillListWidget();
    updateMainCaptionLabel();
}

CafListWidget::~CafListWidget() = default;

// Records and announces the item but leaves the items' own checked flags alone; onItemChecked() is
// the one that changes those.
void CafListWidget::setCheckedCaf(CCafItem* item)
{
    if (m_checked == item)
        return;
    m_checked = item;
    emit checkedCafChanged(item);
}

QStringList CafListWidget::groupKey() const
{
    QStringList key;
    for (const CCafItem* item : m_items)
        if (!item->cid().isEmpty())
            key << item->cid();
    return key;
}

// Listeners to checkedCafChanged run before the loop below, so the former item may still be
// checked at that moment. The loop runs even when the item was already the recorded one.
void CafListWidget::onItemChecked(CCafItem* item)
{
    if (item != m_checked) {
        m_checked = item;
        emit checkedCafChanged(item);
    }
    for (CCafItem* other : qAsConst(m_items)) {
        // The radio buttons sit in separate rows: this is what makes them exclusive.
        if (other != item)
            other->setChecked(false);
    }
}

void CafListWidget::fillListWidget()
{
    m_list->clear();
    int height = 0;
    bool anyUsed = false;
    for (CCafItem* item : qAsConst(m_items)) {
        auto* row = new CafListItemWidget(item, m_list);
        auto* listItem = new QListWidgetItem;
        listItem->setSizeHint(row->size());
        m_list->addItem(listItem);
        m_list->setItemWidget(listItem, row);
        connect(item, &CCafItem::moduleStateChanged, this, &CafListWidget::onCafStateChanged);
        if (item->isCurrentlyUsed()) {
            item->setChecked(true);
            anyUsed = true;
        }
        height += row->height();
    }
    // The sum of the fixed row heights: four rows of 38 pixels give 152.
    m_list->setFixedHeight(height);
    // With no module in use the first row is chosen, so the group does not start without a choice.
    if (!anyUsed && !m_items.isEmpty())
        m_items.first()->setChecked(true);
}

// Without files the caption from the constructor stays. Otherwise just the file name is shortened:
// in a label 560 pixels wide with a prefix of 300, the name and its colon get 260. A prefix wider
// than the label would make the room negative, hence the lower bound of 0.
void CafListWidget::updateMainCaptionLabel()
{
    if (m_files.isEmpty())
        return;
    const QString prefix = m_files.size() > 1
                               ? tr("Choose the equipment used to take %1 pictures like ").arg(m_files.size())
                               : tr("Choose the equipment used to take ");
    const QString tail = m_files.first().fileName() + QStringLiteral(": ");
    const QFontMetrics metrics = m_caption->fontMetrics();
    const int room = m_caption->width() - metrics.horizontalAdvance(prefix);
    m_caption->setText(prefix + metrics.elidedText(tail, Qt::ElideRight, qMax(0, room)));
    m_caption->setToolTip(ORVO_Lumetrav1::plainTextToolTip(m_files.first().fileName()));
}

bool CafListWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_caption && event->type() == QEvent::Resize) {
        updateMainCaptionLabel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Depends on sender(), so it has to be reached through a signal of the item; in a plain call there
// is no sender to compare.
void CafListWidget::onCafStateChanged(CCafItem::ModuleState state)
{
    if (sender() == m_checked)
        emit checkedCafStateChanged(state);
}
