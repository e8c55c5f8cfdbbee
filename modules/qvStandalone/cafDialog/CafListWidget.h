#pragma once

#include "modules/qvStandalone/cafDialog/CafItem.h"

#include <QFileInfo>
#include <QList>
#include <QWidget>

class QLabel;
class QListWidget;

/// The list of one group of photos in the module selection dialog: a header
/// naming the photos and one row per candidate module (the "None of the
/// above" row last), of which exactly one is checked.
class CafListWidget : public QWidget
{
    Q_OBJECT
public:
    CafListWidget(const QList<CCafItem*>& items, const QList<QFileInfo>& files, QWidget* parent = nullptr);
    ~CafListWidget() override;

    const QList<CCafItem*>& cafItems() const { return m_items; }
    CCafItem* checkedCaf() const { return m_checked; }
    void setCheckedCaf(CCafItem* item);
    /// The cids of the module rows, in row order: the group's key.
    QStringList groupKey() const;

    void onItemChecked(CCafItem* item);
    void fillListWidget();
    void updateMainCaptionLabel();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void checkedCafChanged(CCafItem* checkedCaf);
    void checkedCafStateChanged(CCafItem::ModuleState state);

public slots:
    void onCafStateChanged(CCafItem::ModuleState state);

private:
    QList<CCafItem*> m_items;
    QList<QFileInfo> m_files;
    CCafItem* m_checked = nullptr;
    QLabel* m_caption = nullptr;
    QListWidget* m_list = nullptr;
};
