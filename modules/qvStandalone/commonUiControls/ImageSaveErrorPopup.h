#pragma once

#include "modules/qvStandalone/commonUiControls/errorCollection.h"

#include <QIcon>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLayout;

namespace Ui {
struct ErrorDialog;
}

/// The "What went wrong?" balloon over a progress line's error link: the
/// failed files grouped by result code, following the collection while it is
/// open, growing upward and kept on the screen. One at a time per process.
class CImageSaveErrorPopup : public QWidget
{
    Q_OBJECT

public:
    CImageSaveErrorPopup(ErrorCollection* collection, bool isImport, QPoint anchor, int screen);
    ~CImageSaveErrorPopup() override;

    /// Opens the popup above `anchor` and returns once it has closed.
    static void showErrors(QWidget* anchor, ErrorCollection* collection, bool isImport);
    /// The popup that is open, or null.
    static CImageSaveErrorPopup* openPopup();

    /// The codes shown, top to bottom.
    QList<ImageSaveResult> shownCodes() const;
    /// The header text and file names of a code's group (empty when absent).
    QString headerText(ImageSaveResult error) const;
    QStringList shownFiles(ImageSaveResult error) const;
    QPoint anchor() const { return m_anchor; }

signals:
    void closed();

public slots:
    void addError(ImageSaveResult error, ErrorFile file, bool bRelayout);
    void addError(ImageSaveResult error, ErrorFile file);
    void moveToPointerPoint();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString groupHeader(ImageSaveResult error) const;
    QRect placement(int pass, const QRect& available, bool* clamped) const;
    void applyGeometry(const QRect& rect);
    /// The balloon with its arrow towards the anchor, in the popup's coordinates.
    QPainterPath outline() const;

    ErrorCollection* m_collection;
    bool m_isImport;
    QPoint m_anchor;
    int m_screen;
    QIcon m_icon;
    int m_arrowWidth = 24;
    int m_arrowHeight = 12;
    std::unique_ptr<Ui::ErrorDialog> m_ui;
    QMap<ImageSaveResult, QPair<QLabel*, QLayout*>> m_groups;
};
