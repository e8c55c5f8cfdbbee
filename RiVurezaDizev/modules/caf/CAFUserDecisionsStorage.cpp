/*
 * Keeps a hash from candidate-cid lists to the position of the chosen cid, and mirrors it in a
 * versioned data stream on disk. Construction fills the table from the file unless a setting asks
 * for a fresh start; destruction writes it back. Storing and looking up both pass the candidates
 * through the same key function, so they have to stay in step.
 */
#include "RiVurezaDizev/modules/caf/CAFUserDecisionsStorage.h"

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"

#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDataStream>
#include <QSaveFile>

#include <exception>

namespace {
constexpr int kStreamVersion = QDataStream::Qt_5_6;
static_assert(kStreamVersion == 17, "the decision file is a version 17 data stream");
} // namespace

CAFUserDecisionsStorage& CAFUserDecisionsStorage::instance()
{
    // Destroyed at normal process exit, which runs the destructor and so the last save.
    static CAFUserDecisionsStorage storage(
        ORVO_Lumetrav1::CStorageLocation::CAFUserDecisionsStorageFilePath());
    return storage;
}

CAFUserDecisionsStorage::CAFUserDecisionsStorage(const QString& filePath) : m_file(filePath)
{
    if (!ORVO_Lumetrav1::CSettings().value(QStringLiteral("clearDecisionStorageAtStart"), false).toBool()) {
        load();
        return;
    }
    // The table simply stays empty on this path, since load() is skipped.
    if (!QFile::remove(filePath))
        ORVO_LOG('E', "CAFUserDecisionsStorage::CAFUserDecisionsStorage"
                          << ": Cannot clear CAF decision storage file: " << filePath);
}

CAFUserDecisionsStorage::~CAFUserDecisionsStorage()
{
    save();
}

// Order is part of the key: {"a", "b"} and {"b", "a"} are separate groups.
QStringList CAFUserDecisionsStorage::groupKey(const QStringList& candidates)
{
    QStringList key = candidates;
    key.removeAll(QString());
    return key;
}

void CAFUserDecisionsStorage::setDecision(const QStringList& candidates, const QString& chosenCid)
{
    const QStringList key = groupKey(candidates);
    // The index counts within the cleaned key, not the caller's list: for {"", "a", "b"} and "b"
    // the key is {"a", "b"} and 1 is stored. indexOf gives -1 for a cid outside the group.
    m_decisions.insert(key, chosenCid.isEmpty() ? -1 : key.indexOf(chosenCid));
}

void CAFUserDecisionsStorage::setDecisions(const QHash<QStringList, QString>& decisions)
{
    for (auto it = decisions.constBegin(); it != decisions.constEnd(); ++it)
        setDecision(it.key(), it.value());
}

QString CAFUserDecisionsStorage::decision(const QStringList& candidates) const
{
    const QStringList key = groupKey(candidates);
    const int index = m_decisions.value(key, -1);
    // The index may come from the file, so it is checked against the key before use.
    return index >= 0 && index < key.size() ? key.at(index) : QString();
}

bool CAFUserDecisionsStorage::hasDecisionModuleFile(const QStringList& candidates) const
{
    const QString cid = decision(candidates);
    return !cid.isEmpty() && cafModuleFileExists(cid);
}

void CAFUserDecisionsStorage::load()
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        // Also reached on a first run with no file yet; the table is left as it was.
        ORVO_LOG('E', "Unable to open CAFUserDecisionsStorage for reading: " << m_file.fileName());
        return;
    }
    try {
        QDataStream stream(&m_file);
        stream.setVersion(kStreamVersion);
        stream >> m_decisions;
    } catch (const std::exception&) {
        ORVO_LOG('E', "Corrupted CAFUserDecisionsStorage data");
        // Closed before save() replaces the file of the same name, as some platforms refuse to
        // rename over an open file.
        m_file.close();
        m_decisions.clear();
        save();
        return;
    }
    m_file.close();
}

void CAFUserDecisionsStorage::save()
{
    // Written to a temporary file and renamed, so a failed write keeps the old
    // file. Unbuffered: Qt 5's commit() misses a failure to write out its
    // buffer, and would put a cut-short file in place of the old one.
    QSaveFile file(m_file.fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        ORVO_LOG('E', "Unable to open CAFUserDecisionsStorage for writing: " << m_file.fileName());
        return;
    }
    QDataStream stream(&file);
    // Must match the version load() sets, or the stored bytes would be read differently.
    stream.setVersion(kStreamVersion);
    stream << m_decisions;
    if (stream.status() != QDataStream::Ok || !file.commit())
        ORVO_LOG('E', "Unable to open CAFUserDecisionsStorage for writing: " << m_file.fileName());
}
