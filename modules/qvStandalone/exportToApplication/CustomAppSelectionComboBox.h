#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

/// The list of applications of the export dialog: elides the current name,
/// shows "Select a software" in italics while the "Select custom
/// software..." row is current, and draws separator rows as a thin line.
class CustomAppSelectionComboBox : public QComboBox
{
public:
    explicit CustomAppSelectionComboBox(QWidget* parent = nullptr);
    ~CustomAppSelectionComboBox() override;

    void showPopup() override;
    /// True while a key or the wheel steps the closed list from row to row.
    /// Qt reports such a step as an activation too, like a choice in the
    /// open list.
    bool isStepping() const { return m_stepping; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool m_stepping = false;
};

/// Paints the separator rows of a CustomAppSelectionComboBox.
class CustomComboBoxItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    CustomComboBoxItemDelegate(QObject* parent, QComboBox* combo);
    ~CustomComboBoxItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static bool isSeparator(const QModelIndex& index);

private:
    QComboBox* m_combo;
};
