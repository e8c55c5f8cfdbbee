#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPixmap>
#include <QScopedPointer>
#include <QSize>

/// The "before" image of the item shown in the preview: whether the item can
/// be compared with its original, one render of the original raw file per
/// item, and the result for the preview page.
class PreviewCompareManager : public QObject
{
    Q_OBJECT
public:
    enum LoadState
    {
        NotLoaded = 0,
        Loading = 1,
        Loaded = 2,
        /// The render of the original failed; not tried again for this item.
        LoadFailed = 3,
    };
    Q_ENUM(LoadState)

    PreviewCompareManager();
    ~PreviewCompareManager() override;

    void setCurrentIndex(const QModelIndex& index);
    QModelIndex currentIndex() const;
    bool canCompare() const;
    /// True while a before render for the current item runs.
    bool startLoading();
    static QString originalFilePath(const QModelIndex& index);
    QString currentOriginalFilePath() const;

    QPixmap pixmap() const;
    QSize size() const;
    int state() const;
    /// "Original RAW", translated.
    static QString beforeDescription();

signals:
    void cancelLoading();
    void currentTextChanged(QString txt);
    void currentCompareDataChanged(QPixmap pix, QSize size);
    void imageLoaded();

public slots:
    void onImageLoaded(QPixmap pix, QSize size);

private:
    void applyImage(const QPixmap& pix, const QSize& size);

    struct Private;
    QScopedPointer<Private> d;
};
