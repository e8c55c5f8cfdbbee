/*
 * Holds one photo's attributes, its links to the files made from it or to its source, and what
 * views derive from both. Hot attributes have their own guarded slots and the rest share a table;
 * every write through setAttribute stores the value first, then raises a global counter if the
 * browser's filter depends on it, then tells the receiver. Buddy links are weak pointers in a map
 * keyed by type, one of which is current, and the effective status, processed path and file lists
 * are worked out from that one on demand. Locks are not recursive, so a method releases its own
 * before it calls another that takes the same one. Where the buddy map and the current type are
 * both locked, the map comes first.
 */
#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"

#include <UtilsDllLumetrav1/Log.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSize>

#include <stdexcept>

namespace {

const QString kDefaultPreset = QStringLiteral("://presets/Orvo Lumetra - Auto.preset");

/// The later of a file's modification and creation times. Not its last
/// read: Linux moves that when a viewer opens the file, which would make an
/// older output the photo's result.
qint64 lastChangeTime(const QFileInfo& file)
{
    // QFileInfo caches what it has read, and the one passed in dates from the item's construction.
    // A new object makes the times those of the file as it is now.
    const QFileInfo fresh(file.absoluteFilePath());
    const QDateTime created = fileCreationTime(fresh);
    qint64 latest = fresh.lastModified().toMSecsSinceEpoch();
    // A file copied with its old modification time still counts as new: modified at 1000 and
    // created at 5000 gives 5000.
    if (created.isValid())
        latest = qMax(latest, created.toMSecsSinceEpoch());
    return latest;
}

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString();
}

std::atomic<quint64> g_filterFactsGeneration{0};

// Called after the new value is stored. A reader that copied the old value in between holds the
// old number too, so its copy is found stale at the next comparison.
void filterFactsChanged()
{
    g_filterFactsGeneration.fetch_add(1);
}

bool isFilterFact(int id)
{
    // Buddy links have no entry here because setBuddy raises the counter itself.
    return id == faProcessedPath || id == faProcessedFromBuddy || id == faProcessingStatus ||
           id == faSourcePath;
}

} // namespace

QDateTime fileCreationTime(const QFileInfo& file)
{
    const QDateTime born = file.birthTime();
    // Some file systems keep no birth time; the last status change is the
    // closest stand-in there.
    return born.isValid() ? born : file.metadataChangeTime();
}

void CAbstractFileItem::dump(QDebug debug) const
{
    // The stream is shared with the caller, so the saver puts its spacing back after nospace().
    QDebugStateSaver saver(debug);
    debug.nospace() << "sourcePath " << attribute(faSourcePath).toString() << " format " << kind
                    << " EXIF info: ["
                    << "faShootDateTime " << attribute(faShootDateTime).toDateTime() << " faIsoLevel "
                    << attribute(faIsoLevel).toUInt() << " faExposureTime "
                    << attribute(faExposureTime).toDouble() << " faExposureBias "
                    << attribute(faExposureBias).toDouble() << " faAperture "
                    << attribute(faAperture).toDouble() << " faMeteringMode "
                    << attribute(faMeteringMode).toUInt() << " faSceneMode "
                    << attribute(faSceneMode).toUInt() << " faBodyMaker " << attribute(faBodyMaker).toString()
                    << " faDigitalZoom " << attribute(faDigitalZoom).toDouble() << "]";
}

QString CAbstractFileItem::itemKey() const
{
    return QStringLiteral("%1").arg(qulonglong(quintptr(this)), 0, 10);
}

CFileItem::CFileItem(const QFileInfo& file, int kind, const std::shared_ptr<const Orvo::Exif>& exif,
                     CFileItemAttributesProvider* provider)
    : CAbstractFileItem(kind)
{
    setAttribute(faPresetPath, kDefaultPreset, false);
    // If this throws, the object was never complete, so the destructor and its counter step do not
    // run.
    if (provider)
        CFileItemAttributesProvider::fillExifAttributes(exif, this);
    m_fileInfo = file;
    {
        // Stored directly before fillFileAttributes, so the provider can already read the path
        // from the item.
        QWriteLocker lock(&m_sourcePathLock);
        m_sourcePath = QDir::toNativeSeparators(file.absoluteFilePath());
    }
    if (provider)
        provider->fillFileAttributes(this, file, false);
    // From here on, changes to filter facts raise the counter; the ones made while filling did
    // not, as no reader could hold a copy of this item yet.
    m_constructed = true;
}

CFileItem::~CFileItem()
{
    // When the last strong reference goes, weak links expire before the destructor runs, so
    // whoever sees the new number already finds this buddy gone.
    filterFactsChanged();
}

quint64 fileItemFilterFactsGeneration()
{
    return g_filterFactsGeneration.load();
}

// These are only hints to the processor: they change no value and take no lock.
void CFileItem::prefetch() const
{
    __builtin_prefetch(this);
    __builtin_prefetch(&m_groupDateTime);
    __builtin_prefetch(&m_processingStatus);
    __builtin_prefetch(&m_processedPath);
    __builtin_prefetch(&m_receiverLock);
    __builtin_prefetch(&m_receiver);
}

QVariant CFileItem::attribute(int id) const
{
    switch (id) {
    case faSourcePath: {
        QReadLocker lock(&m_sourcePathLock);
        return m_sourcePath;
    }
    case faProcessingStatus: {
        QReadLocker lock(&m_processingStatusLock);
        return m_processingStatus;
    }
    case faProcessedFromBuddy: {
        QReadLocker lock(&m_processedFromBuddyLock);
        return m_processedFromBuddy;
    }
    case faProcessedPath: {
        QReadLocker lock(&m_processedPathLock);
        return m_processedPath;
    }
    case faGroupDateTime: {
        QReadLocker lock(&m_groupDateTimeLock);
        return m_groupDateTime;
    }
    case faRowIndex: {
        // Relaxed order suffices for a lone number, but seeing a new row says nothing about
        // whether other fields written with it are visible yet.
        const int row = m_rowIndex.load(std::memory_order_relaxed);
        return row == kNoRowIndex ? QVariant() : QVariant(row);
    }
    default: {
        QReadLocker lock(&m_attributesLock);
        const auto found = m_attributes.find(id);
        return found == m_attributes.end() ? QVariant() : found->second;
    }
    }
}

void CFileItem::setAttribute(int id, const QVariant& value, bool notify)
{
    bool changed = false;
    // Validity is compared as well as value, so going from unset to a value that compares equal
    // still counts as a change. The lock ends with the lambda, which lets a receiver read the same
    // attribute during the notification below.
    auto storeGuarded = [&](QReadWriteLock& lock, QVariant& stored) {
        QWriteLocker locker(&lock);
        if (stored != value || stored.isValid() != value.isValid()) {
            stored = value;
            changed = true;
        }
    };
    switch (id) {
    case faSourcePath:
        storeGuarded(m_sourcePathLock, m_sourcePath);
        break;
    case faProcessingStatus:
        storeGuarded(m_processingStatusLock, m_processingStatus);
        break;
    case faProcessedFromBuddy:
        storeGuarded(m_processedFromBuddyLock, m_processedFromBuddy);
        break;
    case faProcessedPath:
        storeGuarded(m_processedPathLock, m_processedPath);
        break;
    case faGroupDateTime:
        storeGuarded(m_groupDateTimeLock, m_groupDateTime);
        break;
    case faRowIndex: {
        // An invalid value means "no row" and is stored as the sentinel, which attribute() turns
        // back into an invalid QVariant.
        const int row = value.isValid() ? value.toInt() : kNoRowIndex;
        changed = m_rowIndex.exchange(row, std::memory_order_relaxed) != row;
        break;
    }
    default: {
        QWriteLocker lock(&m_attributesLock);
        const auto found = m_attributes.find(id);
        // The table holds valid values only: an invalid one erases the entry, and erasing an
        // absent entry is no change and sends nothing.
        if (value.isValid()) {
            if (found == m_attributes.end()) {
                m_attributes.emplace(id, value);
                changed = true;
            } else if (found->second != value) {
                found->second = value;
                changed = true;
            }
        } else if (found != m_attributes.end()) {
            m_attributes.erase(found);
            changed = true;
        }
        break;
    }
    }
    // The counter goes up before the receiver is told, so a slot that runs at once already sees
    // its copies as outdated.
    if (changed && m_constructed && isFilterFact(id))
        filterFactsChanged();
    if (changed && notify)
        notifyAttributeChanged(id);
}

// Null has two causes: no current type, or a current link whose item has died while its entry
// stays in the map. A type without an entry breaks the rule setBuddy keeps by changing both under
// the map's write lock, hence the exception.
QSharedPointer<CFileItem> CFileItem::currentBuddy() const
{
    QReadLocker buddiesLock(&m_buddiesLock);
    const int type = currentBuddyType();
    if (type == NoBuddy)
        return QSharedPointer<CFileItem>();
    const auto found = m_buddies.constFind(type);
    if (found == m_buddies.constEnd())
        throw std::out_of_range("current buddy type without a buddy entry");
    return found->toStrongRef();
}

int CFileItem::currentBuddyType() const
{
    QReadLocker lock(&m_currentBuddyTypeLock);
    return m_currentBuddyType;
}

// A live buddy becomes current if there is none, if it has the current type, or if its file
// changed no earlier than the current one's. A null buddy removes the entry of that type.
void CFileItem::setBuddy(int type, const QWeakPointer<CFileItem>& buddy, bool notify)
{
    const int typeOnEntry = currentBuddyType();
    int typeNow = typeOnEntry;
    {
        QWriteLocker buddiesLock(&m_buddiesLock);
        // Call only with m_buddiesLock held for writing, so that no reader sees the map and the
        // current type disagree.
        auto setCurrent = [this, &typeNow](int newType) {
            QWriteLocker lock(&m_currentBuddyTypeLock);
            m_currentBuddyType = newType;
            typeNow = newType;
        };
        const QSharedPointer<CFileItem> newBuddy = buddy.toStrongRef();
        // Read again under the write lock, since the type may have changed after the first read.
        const int current = currentBuddyType();
        bool removeEntry = false;
        if (current == NoBuddy || current == type) {
            m_buddies.insert(type, buddy);
            if (newBuddy)
                setCurrent(type);
            else
                removeEntry = true;
        } else if (newBuddy) {
            // The entry stays in the map even if it loses the comparison below, so it can take
            // over once the current one is removed.
            m_buddies.insert(type, buddy);
            const QSharedPointer<CFileItem> currentItem = m_buddies.value(current).toStrongRef();
            const qint64 newTime = lastChangeTime(newBuddy->fileInfo());
            // A current buddy that no longer exists is older than any new one.
            if (!currentItem) {
                ORVO_LOG('D', "Selecting new buddy");
                setCurrent(type);
            } else {
                const qint64 currentTime = lastChangeTime(currentItem->fileInfo());
                ORVO_LOG('D', "last buddy " << currentItem->fileInfo().absoluteFilePath()
                                            << " last change time: " << timeText(currentTime));
                ORVO_LOG('D', " new buddy " << newBuddy->fileInfo().absoluteFilePath()
                                            << " last change time: " << timeText(newTime));
                // A tie goes to the new buddy: 1000 against 1000 switches, while 2000 for the
                // current against 1000 for the new keeps the current one.
                if (currentTime <= newTime) {
                    setCurrent(type);
                    ORVO_LOG('D', "Selecting new buddy");
                } else {
                    ORVO_LOG('D', "Keeping old buddy");
                }
            }
        } else {
            m_buddies.insert(type, buddy);
            removeEntry = true;
        }
        if (removeEntry) {
            m_buddies.remove(type);
            // The lowest remaining type takes over: with 2 and 3 linked, removing 3 leaves 2
            // current, and removing 2 as well gives NoBuddy.
            setCurrent(m_buddies.isEmpty() ? NoBuddy : m_buddies.firstKey());
        }
    }
    // Raised even if the current type stays the same, because another item may now stand behind
    // it.
    if (m_constructed)
        filterFactsChanged();
    // Sent after the map's lock is released, so the receiver may call currentBuddy(). Replacing a
    // buddy by another of the same current type sends nothing.
    if (typeNow != typeOnEntry && notify)
        notifyAttributeChanged(faBuddyChanged);
}

// The keys are copied first because setBuddy takes the same lock and alters the map. With 2 and 3
// linked and 2 current, removing 2 makes 3 current and removing 3 gives NoBuddy, so a receiver
// hears of two changes.
void CFileItem::clearBuddies(bool notify)
{
    QList<int> types;
    {
        QWriteLocker lock(&m_buddiesLock);
        types = m_buddies.keys();
        m_retiredBuddies.clear();
    }
    for (int type : qAsConst(types))
        setBuddy(type, QWeakPointer<CFileItem>(), notify);
}

// Links are matched by address through a strong reference, so call this while the buddy is still
// alive; an expired link yields null and no longer matches it.
void CFileItem::dropBuddy(const CFileItem* buddy, bool notify)
{
    QList<int> types;
    {
        QWriteLocker lock(&m_buddiesLock);
        for (auto it = m_buddies.cbegin(); it != m_buddies.cend(); ++it) {
            if (it->toStrongRef().data() == buddy)
                types << it.key();
        }
        // Walks backwards so that a removal does not shift the entries still to be visited.
        for (int i = m_retiredBuddies.size() - 1; i >= 0; --i) {
            if (m_retiredBuddies.at(i).toStrongRef().data() == buddy)
                m_retiredBuddies.removeAt(i);
        }
    }
    for (int type : qAsConst(types))
        setBuddy(type, QWeakPointer<CFileItem>(), notify);
}

void CFileItem::retireBuddy(int type)
{
    {
        QWriteLocker lock(&m_buddiesLock);
        const QWeakPointer<CFileItem> retired = m_buddies.value(type);
        // A missing or expired link reads as null and is not kept.
        if (!retired.isNull())
            m_retiredBuddies << retired;
    }
    setBuddy(type, QWeakPointer<CFileItem>(), false);
}

// The strong references keep the items alive for as long as the caller holds the list. Linked ones
// come first by type, then retired ones in the order they were retired.
QList<QSharedPointer<CFileItem>> CFileItem::liveBuddies() const
{
    QList<QSharedPointer<CFileItem>> live;
    QReadLocker lock(&m_buddiesLock);
    for (const QWeakPointer<CFileItem>& buddy : m_buddies) {
        if (QSharedPointer<CFileItem> item = buddy.toStrongRef())
            live << item;
    }
    for (const QWeakPointer<CFileItem>& buddy : m_retiredBuddies) {
        if (QSharedPointer<CFileItem> item = buddy.toStrongRef())
            live << item;
    }
    return live;
}

CFileItem* CFileItem::hasBuddy() const
{
    QReadLocker lock(&m_buddiesLock);
    const int type = currentBuddyType();
    if (type == NoBuddy)
        return nullptr;
    const QSharedPointer<CFileItem> buddy = m_buddies.value(type).toStrongRef();
    return buddy.data();
}

bool CFileItem::hasCurrentBuddy() const
{
    return !currentBuddy().isNull();
}

bool CFileItem::hasBuddyEntry(int type) const
{
    QReadLocker lock(&m_buddiesLock);
    return m_buddies.contains(type);
}

QString CFileItem::buddyFilePath() const
{
    const QSharedPointer<CFileItem> buddy = currentBuddy();
    return buddy ? buddy->sourcePath() : QString();
}

QString CFileItem::sourcePath() const
{
    return attribute(faSourcePath).toString();
}

QDateTime CFileItem::groupDateTime() const
{
    return attribute(faGroupDateTime).toDateTime();
}

double CFileItem::megapixels() const
{
    const QSize size = attribute(faImageSize).toSize();
    // Dividing first moves the product to floating point, so large images cannot overflow an int:
    // 6000 by 4000 gives 0.006 * 4000 = 24.
    return size.width() / 1e6 * size.height();
}

qint64 CFileItem::fileSize() const
{
    return attribute(faFileSize).toLongLong();
}

bool CFileItem::isSource() const
{
    return kind == SourceItem;
}

int CFileItem::errorCode() const
{
    return attribute(faErrorCode).toInt();
}

void CFileItem::setErrorCode(int code)
{
    // Success and cancellation leave no error behind.
    const bool clears = code == 0 || code == 7;
    // Clearing an error that was not set changes nothing, so repeated successes do not notify.
    setAttribute(faErrorCode, clears ? QVariant() : QVariant(code), true);
}

void CFileItem::setProcessingStatus(int status)
{
    setAttribute(faProcessingStatus, status, true);
}

double CFileItem::processingProgress() const
{
    if (!isSource())
        return 0.0;
    return attribute(faProcessingProgress).toDouble();
}

void CFileItem::clearProcessingProgress(bool alsoBuddy)
{
    // A photo and its output can link to each other; passing false stops after one step instead of
    // going back and forth.
    if (alsoBuddy) {
        if (const QSharedPointer<CFileItem> buddy = currentBuddy())
            buddy->clearProcessingProgress(false);
    }
    setAttribute(faProcessingProgress, QVariant(), false);
}

int CFileItem::processingStatus() const
{
    const int status = attribute(faProcessingStatus).toInt();
    // A source with stored status 0 that takes its result from a buddy reads as 2 while the buddy
    // lives. Once the buddy is gone the path is empty and the stored 0 shows again.
    if (attribute(faProcessedFromBuddy).toBool() && status != ItemProcessing)
        return processedFilePath().isEmpty() ? status : int(ItemProcessed);
    return status;
}

QString CFileItem::processedFilePath() const
{
    if (!isSource())
        return QString();
    if (attribute(faProcessedFromBuddy).toBool())
        return buddyFilePath();
    return attribute(faProcessedPath).toString();
}

// Paths come in order of preference: the result, the buddy's path, then the photo's own. An output
// returns just its own path, whatever `withOwn` says, and never follows its link back to the
// source, which ends the recursion.
QStringList CFileItem::relatedFilePaths(bool withOwn) const
{
    QStringList paths;
    const QString own = sourcePath();
    if (!isSource()) {
        if (!own.isEmpty())
            paths << own;
        return paths;
    }
    const QString processed = processedFilePath();
    if (!processed.isEmpty())
        paths << processed;
    // A result taken from the buddy is listed twice: photo a with output b gives b, b, a. The
    // repeat does not alter what firstExistingFile finds.
    if (const QSharedPointer<CFileItem> buddy = currentBuddy())
        paths << buddy->relatedFilePaths(false);
    if (withOwn && !own.isEmpty())
        paths << own;
    return paths;
}

QFileInfo CFileItem::firstExistingFile(bool withOwn) const
{
    const QStringList paths = relatedFilePaths(withOwn);
    for (const QString& path : paths) {
        if (QFile::exists(path))
            return QFileInfo(path);
    }
    return QFileInfo();
}

// Unknown or zero sizes are left out, so a single entry may be the buddy's size and not the
// photo's.
QList<qlonglong> CFileItem::fileSizes() const
{
    QList<qlonglong> sizes;
    const qint64 own = fileSize();
    if (own > 0)
        sizes << own;
    if (const QSharedPointer<CFileItem> buddy = currentBuddy()) {
        const qint64 size = buddy->fileSize();
        if (size > 0)
            sizes << size;
    }
    return sizes;
}

void CFileItem::notifyAttributeChanged(int id) const
{
    // Holding the lock during the call makes setReceiver on another thread wait until it is done.
    std::lock_guard<std::recursive_mutex> lock(m_receiverLock);
    if (!m_receiver)
        return;
    // Runs the slot at once on the receiver's own thread and queues it from any other. The key is
    // passed instead of a pointer because the item may be gone when a queued call arrives.
    QMetaObject::invokeMethod(m_receiver, "itemAttributeChanged", Qt::AutoConnection,
                              Q_ARG(QString, itemKey()), Q_ARG(int, id));
}

void CFileItem::setReceiver(QObject* receiver)
{
    std::lock_guard<std::recursive_mutex> lock(m_receiverLock);
    m_receiver = receiver;
}

void CFileItem::setCafModule(const QString& moduleId)
{
    // An empty id still sets the optional, to an empty string, which differs from a choice that
    // was never applied.
    cafModuleFile = moduleId.isEmpty() ? QString() : cafModuleFilePath(moduleId);
}

bool sourceFileExists(const CAbstractFileItemPtr& item)
{
    if (!item)
        return false;
    return QFile::exists(item->attribute(faSourcePath).toString());
}

int countFileItemKinds(const QList<CAbstractFileItemPtr>& items, int* processedOutputs,
                       int* sourcesWithoutBuddy, int* sourcesWithBuddy)
{
    int outputs = 0;
    int without = 0;
    int with = 0;
    int total = 0;
    for (const CAbstractFileItemPtr& item : items) {
        if (!item)
            continue;
        ++total;
        // A source whose current buddy has died counts as without one.
        if (item->kind == ProcessedOutputItem)
            ++outputs;
        else if (item->kind == SourceItem)
            ++(item->currentBuddy() ? with : without);
    }
    if (processedOutputs)
        *processedOutputs = outputs;
    if (sourcesWithoutBuddy)
        *sourcesWithoutBuddy = without;
    if (sourcesWithBuddy)
        *sourcesWithBuddy = with;
    return total;
}

QPair<int, int> countProcessedItems(const QList<CAbstractFileItemPtr>& items)
{
    QPair<int, int> counts(0, 0);
    for (const CAbstractFileItemPtr& item : items) {
        const auto* fileItem = dynamic_cast<const CFileItem*>(item.data());
        // Null items fall into the second count, so the two add up to the length of the list,
        // unlike the total of countFileItemKinds, which skips them.
        if (fileItem && fileItem->processingStatus() == ItemProcessed)
            ++counts.first;
        else
            ++counts.second;
    }
    return counts;
}
