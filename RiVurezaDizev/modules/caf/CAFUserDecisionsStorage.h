#pragma once

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

/// The user's module choice per list of candidate module cids, kept across
/// runs in a data-stream file that is read on first use and written when the
/// module dialog's choices are saved and again at exit.
/// Only the GUI thread uses it.
class CAFUserDecisionsStorage
{
public:
    /// The process-wide storage, created on first use.
    static CAFUserDecisionsStorage& instance();

    /// A storage on `filePath`; `instance()` uses the program's file.
    explicit CAFUserDecisionsStorage(const QString& filePath);
    ~CAFUserDecisionsStorage();
    CAFUserDecisionsStorage(const CAFUserDecisionsStorage&) = delete;
    CAFUserDecisionsStorage& operator=(const CAFUserDecisionsStorage&) = delete;

    /// The key a list of candidate cids is stored under: its non-empty cids,
    /// in order (an id the module database does not know has an empty cid, so
    /// the decision of its group survives).
    static QStringList groupKey(const QStringList& candidates);

    /// Remembers `chosenCid` for `candidates` (under their group key); a cid
    /// that is not a candidate stores "none chosen".
    void setDecision(const QStringList& candidates, const QString& chosenCid);
    void setDecisions(const QHash<QStringList, QString>& decisions);
    /// The chosen cid, or empty when none was chosen or stored.
    QString decision(const QStringList& candidates) const;
    /// A cid was chosen and its module file is present.
    bool hasDecisionModuleFile(const QStringList& candidates) const;
    void load();
    void save();

    const QHash<QStringList, int>& decisions() const { return m_decisions; }

private:
    QHash<QStringList, int> m_decisions;
    QFile m_file;
};
