#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class QLabel;

/// The dark, rounded, translucent box of a popup message.
class CPopupMessageWidget : public QWidget
{
public:
    explicit CPopupMessageWidget(const QString& text);

    /// 1 to 255; other values and the current one change nothing.
    void setOpacity(int alpha);
    int opacity() const { return m_opacity; }
    QString text() const { return m_text; }
    QWidget* frame() const { return m_frame; }
    QLabel* label() const { return m_label; }

private:
    QString m_text;
    QString m_frameStyle;
    QString m_labelStyle;
    QWidget* m_frame = nullptr;
    QLabel* m_label = nullptr;
    int m_opacity = 255;
};

/// One short message shown at the centre of the shared parent widget; hidden
/// at once or with a 500 ms fade.
class CPopupMessage : public QObject
{
    Q_OBJECT

public:
    explicit CPopupMessage(const QString& text);
    ~CPopupMessage() override;

    virtual CPopupMessageWidget* createWidget();
    void show();
    void hide(bool animated);
    CPopupMessageWidget* widget() const;

    static void setParentWidget(QWidget* widget);
    static QWidget* parentWidget();

public slots:
    void onAnimationValueChanged(QVariant value);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
