#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <QModelIndex>
#include <QWidget>

class CFilmStripView;
class IFileDataModelControllerInterface;
class QAbstractItemModel;

/// The one-row band of thumbnails under the preview: the browser's photos
/// through the film-strip filter, the browser's selection mirrored, the
/// photo on show current and in view, and clicks on thumbnails reported.
class CFilmStripWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CFilmStripWidget(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model, IFileDataModelControllerInterface* controller);
    void setCurrentItem(const CAbstractFileItemPtr& item);
    Q_INVOKABLE void centerView();
    CFilmStripView* view() const { return m_view; }
    int itemWidth() const { return m_itemWidth; }

signals:
    void itemClicked(CAbstractFileItemPtr item, bool selRegClicked);

public slots:
    void syncSelection();

private slots:
    void onItemClicked(QModelIndex index, bool selRegClicked = false);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int cellWidth() const;

    CFilmStripView* m_view = nullptr;
    int m_itemWidth = 0;
    IFileDataModelControllerInterface* m_controller = nullptr;
};
