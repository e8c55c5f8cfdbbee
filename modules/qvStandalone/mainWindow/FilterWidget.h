#pragma once

#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

/// The filter bar of the browser's top tool bar: "Show only:" with one check
/// box per browser filter, a "Clear filters" link, and the selection text.
/// Reports the combined flags of the checked boxes.
class CFilterWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CFilterWidget(QWidget* parent = nullptr);
    ~CFilterWidget() override;

    void addFilter(QueueBrowser::FilterTypes flag);
    static QString filterName(QueueBrowser::FilterTypes flag);
    static QString filterToolTip(QueueBrowser::FilterTypes flag);
    QueueBrowser::FilterTypes checkedFilters() const;
    bool hasCheckedFilter() const;
    void setSelectionText(const QString& text);
    QString selectionText() const;
    void setShowToolTips(bool show) { m_showToolTips = show; }
    /// The filter check boxes, in the order they were added.
    QList<QCheckBox*> filterBoxes() const;

signals:
    void filterChanged(QueueBrowser::FilterTypes filter);

public slots:
    void reset();
    virtual void onCheckBoxChanged();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form;
    QString clearLinkText(const char* colour) const;

    Form* m_form;
    bool m_showToolTips = false;
};

/// The filter bar of the local-drive browser: "Optimized" and "Unprocessed".
class LocalDriveFilter : public CFilterWidget
{
    Q_OBJECT
public:
    explicit LocalDriveFilter(QWidget* parent = nullptr);
};
