#pragma once

#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateReply.h"

/// Shows an update check's result: the update dialog with the release notes,
/// a "Sorry!" box with the error, an up-to-date box, or nothing for a skipped
/// version.
class KestrelConnectionUpdateReply : public AbstractAppUpdateReply
{
    Q_OBJECT
public:
    explicit KestrelConnectionUpdateReply(AbstractAppUpdateService* service);
    ~KestrelConnectionUpdateReply() override;

    int choice() const { return m_choice; }

signals:
    /// Closes what the reply shows, as if it were rejected.
    void cancel();

public slots:
    void onUpdate() { m_choice = ChoiceUpdate; }
    void onSkipVersion() { m_choice = ChoiceSkipVersion; }
    void onRemindLater() { m_choice = ChoiceRemindLater; }

protected:
    int execImpl(QWidget* parent) override;

private:
    int m_choice = ChoiceNone;
};
