#pragma once

#include <QObject>

#include <memory>

class CPopupMessage;
class QWidget;

/// Shows short transient messages ("Selected", "Unselected") at the centre
/// of the main window, one at a time; any mouse press, or moving or resizing
/// the window, removes the message at once. Reached as
/// Singleton<CPopupAlerter>::instance().
class CPopupAlerter : public QObject
{
    Q_OBJECT

public:
    CPopupAlerter();
    ~CPopupAlerter() override;

    void setParentWidget(QWidget* widget);
    /// Shows `text` for `timeoutMs` ms, then fades it out; an empty text
    /// removes the current message.
    void showMessage(const QString& text, int timeoutMs);
    CPopupMessage* currentMessage() const;
    bool isFilteringEvents() const;

public slots:
    void hideMessage(bool animated);
    void hideMessage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFiltering(bool on);
    /// Takes the current message away at once, without its fade.
    void dropMessage();

    struct Private;
    std::unique_ptr<Private> d;
};
