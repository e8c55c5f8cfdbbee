/*
 * Draws the application list's closed field and its separator rows by hand, and marks the time in
 * which a key or the wheel changes the row. The list installs the delegate on itself and on its
 * drop-down view; the delegate recognises a separator by the text Qt stores in it and leaves other
 * rows to the standard painting. While the row with the marker data is current, the field shows a
 * prompt in place of that row's text.
 */
#include "modules/qvStandalone/exportToApplication/CustomAppSelectionComboBox.h"

#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace {
// Must stay equal to the data ExportToApplicationDlg gives its "Select custom software..." row, or
// the prompt no longer appears.
const QString kSelectCustomAppData = QStringLiteral("selectCustomAppItem");
}

CustomAppSelectionComboBox::CustomAppSelectionComboBox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new CustomComboBoxItemDelegate(parent, this));
    ORVO_Lumetrav1::setupComboBoxDropDown(this);
    // The drop-down view replaces the delegate's view: install it again on the new one.
    view()->setItemDelegate(itemDelegate());
}

CustomAppSelectionComboBox::~CustomAppSelectionComboBox() = default;

void CustomAppSelectionComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (currentData(Qt::UserRole).toString() == kSelectCustomAppData) {
        option.currentText = QCoreApplication::translate("QComboBox", "Select a software");
        QFont font(QStringLiteral("RobotoItalic"));
        font.setItalic(true);
        font.setPixelSize(15);
        painter.setFont(font);
    }
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Measured with the painter's font, so the italic one has to be set before; the shortened text
    // goes into the option that draws the label.
    option.currentText = painter.fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
}

void CustomAppSelectionComboBox::showPopup()
{
    if (view())
        view()->setTextElideMode(Qt::ElideRight);
    QComboBox::showPopup();
}

void CustomAppSelectionComboBox::keyPressEvent(QKeyEvent* event)
{
    // The base class emits activated() during this call, so a slot asking isStepping() gets true;
    // the flag must drop again right after.
    m_stepping = true;
    QComboBox::keyPressEvent(event);
    m_stepping = false;
}

void CustomAppSelectionComboBox::wheelEvent(QWheelEvent* event)
{
    m_stepping = true;
    QComboBox::wheelEvent(event);
    m_stepping = false;
}

CustomComboBoxItemDelegate::CustomComboBoxItemDelegate(QObject* parent, QComboBox* combo)
    : QStyledItemDelegate(parent), m_combo(combo)
{
}

CustomComboBoxItemDelegate::~CustomComboBoxItemDelegate() = default;

bool CustomComboBoxItemDelegate::isSeparator(const QModelIndex& index)
{
    // QComboBox::insertSeparator() puts this text into the rows it makes.
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

void CustomComboBoxItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    if (!isSeparator(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QRect rect = option.rect.adjusted(14, 0, -14, 0);
    // Spans the visible width less 14 pixels on either side: a viewport of 300 gives a line of
    // 272.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        rect.setWidth(view->viewport()->width() - 28);
    QStyleOption separator;
    separator.rect = rect;
    // Drawn as a horizontal line across the row.
    separator.state = QStyle::State_None;
    QStyle* style = m_combo ? m_combo->style() : option.widget->style();
    style->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &separator, painter, m_combo);
}

QSize CustomComboBoxItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isSeparator(index))
        return QStyledItemDelegate::sizeHint(option, index);
    QStyle* style = m_combo ? m_combo->style() : option.widget->style();
    // The row is only as high as a frame line, which keeps the separator thin.
    const int side = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_combo);
    return QSize(side, side);
}
