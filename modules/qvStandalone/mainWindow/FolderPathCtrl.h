#pragma once

#include <QUrl>
#include <QWidget>

#include <memory>

/// One-line label of the current folder: either a plain text, or a grey
/// prefix followed by a link text that highlights under the mouse and, when
/// clicked, emits the folder as a local-file URL.
class FolderPathCtrl : public QWidget
{
    Q_OBJECT
public:
    enum LinkState
    {
        Normal = 0,
        Hovered = 1,
        Pressed = 2,
    };

    explicit FolderPathCtrl(QWidget* parent = nullptr);
    ~FolderPathCtrl() override;

    void setText(const QString& text);
    void setLink(const QString& prefix, const QString& linkText, const QString& linkTarget);
    bool hasLink() const;

    QString text() const;
    QString prefix() const;
    QString linkText() const;
    QString linkTarget() const;
    int linkState() const;
    QRect prefixRect() const;
    QRect linkRect() const;

    QSize sizeHint() const override;

signals:
    void linkActivated(QUrl u);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth(const QString& text) const;

    struct Private;
    std::unique_ptr<Private> d;
};
