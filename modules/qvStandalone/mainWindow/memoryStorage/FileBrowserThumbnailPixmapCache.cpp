/*
 * Keeps thumbnails in a hash and, for those with pixels, a second record in a time-ordered map
 * that decides which go first when room is needed. insert() measures the pixmap and has it stored
 * as a bare state, swapped in or added, with makeRoom() dropping old entries beforehand. The used
 * total is the summed cost of the entries with pixels; each of those has one use record, while
 * bare states have none. A change to an entry's pixels has to keep all three in step.
 */
#include "FileBrowserThumbnailPixmapCache.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <cmath>

namespace {

const char* const kSourceFile =
    "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmapCache";
constexpr int kSmallBudgetLine = 54;
constexpr int kOrphanUseLine = 67;
constexpr int kZeroCostLine = 93;
constexpr int kEmptyKeyLine = 94;
constexpr int kNoRoomLine = 95;
constexpr int kNoRoomSumLine = 96;
constexpr int kOverLimitAfterAddLine = 101;
constexpr int kStateOnlyEmptyKeyLine = 108;
constexpr int kReplaceAbsentLine = 172;
constexpr int kReplaceWithNothingLine = 178;
constexpr int kNegativeUsedLine = 185;
constexpr int kOverLimitAfterReplaceLine = 190;
constexpr int kShallowScreenLine = 294;

constexpr quint64 kSmallBudgetBytes = 3072;
// Used when the screen cannot tell: a 32-bit screen, the common case.
constexpr int kFallbackBytesPerPixel = 4;

// 0 means not known yet; such an answer is not kept, so the next call asks the screen again.
int s_bytesPerScreenPixel = 0;

} // namespace

// The budget is converted once, here: a screen that becomes known later does not change the limit.
FileBrowserThumbnailPixmapCache::FileBrowserThumbnailPixmapCache(quint64 budgetBytes)
    : m_limit(kilopixelsForBytes(budgetBytes))
{
}

qint64 FileBrowserThumbnailPixmapCache::kilopixelsOf(const QPixmap& pixmap)
{
    if (pixmap.width() <= 0 || pixmap.height() <= 0)
        return 0;
    // 1600 x 1200 gives 1920; an area under 500 pixels rounds to 0 and so costs nothing.
    return std::llround(double(pixmap.width()) * double(pixmap.height()) / 1000.0);
}

int FileBrowserThumbnailPixmapCache::bytesPerScreenPixel()
{
    if (s_bytesPerScreenPixel > 0)
        return s_bytesPerScreenPixel;
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen)
        return 0;
    const int bytes = screen->depth() / 8;
    ORVO_ASSERT(bytes > 0, kSourceFile, kShallowScreenLine, "");
    s_bytesPerScreenPixel = bytes > 0 ? bytes : 0;
    return s_bytesPerScreenPixel;
}

double FileBrowserThumbnailPixmapCache::kilopixelsForBytes(quint64 bytes)
{
    ORVO_ASSERT(bytes >= kSmallBudgetBytes, kSourceFile, kSmallBudgetLine, "");
    if (bytes == 0)
        return 0;
    // Without a screen depth the budget must stay bounded, not become infinite.
    int perPixel = bytesPerScreenPixel();
    if (perPixel <= 0)
        perPixel = kFallbackBytesPerPixel;
    // 8,000,000 bytes at 4 bytes a pixel are 2000 kilopixels.
    return double(bytes) / perPixel / 1000.0;
}

CFileBrowserThumbnailPixmap FileBrowserThumbnailPixmapCache::insert(const QString& key,
                                                                    const CFileBrowserThumbnailPixmap& pixmap)
{
    if (key.isEmpty())
        return CFileBrowserThumbnailPixmap();
    const double cost = double(kilopixelsOf(pixmap));
    // A pixmap without pixels keeps only its state, so that a replaced entry
    // gives back its cost and its place in the use order.
    if (cost > m_limit || cost == 0)
        return storeStateOnly(key, pixmap.state());
    if (m_entries.contains(key)) {
        replace(key, pixmap, cost);
    } else {
        // Has to come first: insertNew() expects the room to be there and frees none itself.
        makeRoom(cost);
        insertNew(key, pixmap, cost);
    }
    return pixmap;
}

CFileBrowserThumbnailPixmap FileBrowserThumbnailPixmapCache::storeStateOnly(const QString& key, int state)
{
    if (key.isEmpty()) {
        ORVO_ASSERT(false, kSourceFile, kStateOnlyEmptyKeyLine, "");
        return CFileBrowserThumbnailPixmap();
    }
    const CFileBrowserThumbnailPixmap entry(QPixmap(), state);
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        // Read before the entry is overwritten, as the cost follows from the old pixels. A cost of
        // 0 means there is no use record to forget.
        const qint64 cost = kilopixelsOf(*it);
        if (cost != 0) {
            m_used -= cost;
            forgetUse(key);
        }
        *it = entry;
    } else {
        m_entries.insert(key, entry);
    }
    return entry;
}

void FileBrowserThumbnailPixmapCache::makeRoom(double cost, const QString& keptKey)
{
    if (cost == 0 || cost > m_limit)
        return;
    auto it = m_useOrder.begin();
    // With a limit of 1000, 900 used and a cost of 300, dropping an oldest entry of 250 leaves 650
    // used and 350 free, and the loop ends.
    while (cost > m_limit - m_used && it != m_useOrder.end()) {
        // replace() has already taken this entry's cost off the total, so dropping it here would
        // subtract it twice.
        if (!keptKey.isEmpty() && it->second == keptKey) {
            ++it;
            continue;
        }
        auto entry = m_entries.find(it->second);
        if (entry != m_entries.end()) {
            const qint64 entryCost = kilopixelsOf(*entry);
            if (entryCost != 0) {
                m_used -= entryCost;
                m_entries.erase(entry);
            }
        } else {
            ORVO_ASSERT(false, kSourceFile, kOrphanUseLine, "");
        }
        // Erased even when the record had no entry, so the loop always moves on.
        it = m_useOrder.erase(it);
    }
}

void FileBrowserThumbnailPixmapCache::insertNew(const QString& key, const CFileBrowserThumbnailPixmap& pixmap,
                                                double cost)
{
    if (cost == 0) {
        ORVO_ASSERT(false, kSourceFile, kZeroCostLine, "");
        return;
    }
    if (key.isEmpty()) {
        ORVO_ASSERT(false, kSourceFile, kEmptyKeyLine, "");
        return;
    }
    ORVO_ASSERT(cost <= m_limit - m_used, kSourceFile, kNoRoomLine, "");
    ORVO_ASSERT(m_limit >= cost + m_used, kSourceFile, kNoRoomSumLine, "");
    m_entries.insert(key, pixmap);
    m_used += cost;
    // A clock that only runs forward: after the wall clock is set back, new
    // entries would sort before old ones and go first.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // These are steady-clock milliseconds, to be compared with each other and not with dates.
    m_useOrder.emplace(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), key);
    ORVO_ASSERT(m_used <= m_limit, kSourceFile, kOverLimitAfterAddLine, "");
}

void FileBrowserThumbnailPixmapCache::replace(const QString& key, const CFileBrowserThumbnailPixmap& pixmap,
                                              double cost)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        ORVO_ASSERT(false, kSourceFile, kReplaceAbsentLine, "");
        return;
    }
    const double old = double(kilopixelsOf(*it));
    // The same cost leaves the total and the use order alone, so the entry keeps its age.
    if (cost == old) {
        *it = pixmap;
        return;
    }
    if (old == 0) {
        // A state-only entry gaining pixels counts as added now.
        take(key);
        if (cost == 0) {
            ORVO_ASSERT(false, kSourceFile, kReplaceWithNothingLine, "");
            return;
        }
        makeRoom(cost);
        insertNew(key, pixmap, cost);
        return;
    }
    ORVO_ASSERT(m_used - old >= 0, kSourceFile, kNegativeUsedLine, "");
    // The old cost goes first so that its room counts as free: with a limit of 1000, 900 used, an
    // old cost of 200 and a new one of 400, makeRoom() starts from 300 free and needs 100 more.
    // The use record stays, so the entry keeps its age.
    m_used -= old;
    if (cost != 0)
        makeRoom(cost, key);
    m_used += cost;
    ORVO_ASSERT(m_used <= m_limit, kSourceFile, kOverLimitAfterReplaceLine, "");
    // Making room never removes the entry being replaced.
    m_entries[key] = pixmap;
}

void FileBrowserThumbnailPixmapCache::forgetUse(const QString& key)
{
    // The map is sorted by time, so the key has to be searched for; it has one record at most, and
    // the search can stop there.
    for (auto it = m_useOrder.begin(); it != m_useOrder.end(); ++it) {
        if (it->second == key) {
            m_useOrder.erase(it);
            return;
        }
    }
}

CFileBrowserThumbnailPixmap FileBrowserThumbnailPixmapCache::take(const QString& key)
{
    auto it = m_entries.find(key);
    if (key.isEmpty() || it == m_entries.end())
        return CFileBrowserThumbnailPixmap();
    const CFileBrowserThumbnailPixmap taken = *it;
    const qint64 cost = kilopixelsOf(taken);
    m_entries.erase(it);
    if (cost != 0) {
        m_used -= cost;
        forgetUse(key);
    }
    return taken;
}

// The state may be changed through this pointer, but other pixels would bypass the total and the
// use order. It is void once the entry is removed, which a later insert() may do to make room.
CFileBrowserThumbnailPixmap* FileBrowserThumbnailPixmapCache::object(const QString& key)
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &*it;
}

const CFileBrowserThumbnailPixmap* FileBrowserThumbnailPixmapCache::object(const QString& key) const
{
    auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? nullptr : &*it;
}

bool FileBrowserThumbnailPixmapCache::settleState(const QString& key, int state)
{
    CFileBrowserThumbnailPixmap* entry = key.isEmpty() ? nullptr : object(key);
    if (!entry || entry->state() != state)
        return false;
    entry->settleToExif();
    // True says the key was in that state; what settleToExif() answered is not passed on.
    return true;
}

void FileBrowserThumbnailPixmapCache::settleAllStates(int state, QStringList* keys)
{
    // Only values change here and no entry comes or goes, so the iterator stays valid.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->state() != state)
            continue;
        it->settleToExif();
        if (keys)
            keys->append(it.key());
    }
}

void FileBrowserThumbnailPixmapCache::clear()
{
    m_entries.clear();
    m_useOrder.clear();
    m_used = 0;
}

qint64 FileBrowserThumbnailPixmapCache::useTime(const QString& key) const
{
    for (const auto& use : m_useOrder) {
        if (use.second == key)
            return use.first;
    }
    return -1;
}
