#pragma once

#include <QWidget>

class CCafItem;
class QLabel;
class QProgressBar;
class QRadioButton;

/// One row of a group list: a radio button, the module's name, and either
/// its status (text and icon) or, while it downloads, its progress.
class CafListItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CafListItemWidget(CCafItem* item, QWidget* parent = nullptr);
    ~CafListItemWidget() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void update();
    void updateProgress();
    void setItemChecked();
    void updateCaptionLabel();
    void updateStatus();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildForm();
    void refresh();

    CCafItem* m_item;
    QString m_caption;
    QWidget* m_background = nullptr;
    QRadioButton* m_radio = nullptr;
    QLabel* m_captionIcon = nullptr;
    QLabel* m_captionLabel = nullptr;
    QWidget* m_statusWidget = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_statusIcon = nullptr;
    QWidget* m_progressWidget = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
};
