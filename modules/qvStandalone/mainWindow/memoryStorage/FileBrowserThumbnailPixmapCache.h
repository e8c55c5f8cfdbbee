#pragma once

#include "FileBrowserThumbnailPixmap.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>

/// Thumbnail pixmaps by key within a budget of kilopixels; room is made by
/// dropping the entries added longest ago. An entry may hold only a state
/// (an empty pixmap), which costs nothing. GUI thread only, no lock.
class FileBrowserThumbnailPixmapCache
{
public:
    explicit FileBrowserThumbnailPixmapCache(quint64 budgetBytes);

    /// Stores the pixmap, or only its state when it has no pixels or is larger
    /// than the whole budget; answers what the caller should show.
    CFileBrowserThumbnailPixmap insert(const QString& key, const CFileBrowserThumbnailPixmap& pixmap);
    /// Removes the entry and answers it; an empty state-1 pixmap when absent.
    CFileBrowserThumbnailPixmap take(const QString& key);
    void remove(const QString& key) { take(key); }
    /// The stored entry or null; does not count as a use.
    CFileBrowserThumbnailPixmap* object(const QString& key);
    const CFileBrowserThumbnailPixmap* object(const QString& key) const;
    bool contains(const QString& key) const { return m_entries.contains(key); }
    /// Turns a withdrawn request of the key back into the settled preview
    /// state, when the key's state is `state`.
    bool settleState(const QString& key, int state);
    /// settleState for every entry in `state`; their keys go to `keys`.
    void settleAllStates(int state, QStringList* keys = nullptr);
    void clear();

    QStringList keys() const { return m_entries.keys(); }
    int count() const { return m_entries.size(); }
    double limit() const { return m_limit; }
    /// Raises the budget to `kilopixels` when it is below; it never shrinks.
    void raiseLimit(double kilopixels) { m_limit = std::max(m_limit, kilopixels); }
    double used() const { return m_used; }
    /// The time the key's pixels were added, or -1.
    qint64 useTime(const QString& key) const;

    /// Area in thousands of pixels, rounded; 0 for an empty pixmap.
    static qint64 kilopixelsOf(const QPixmap& pixmap);
    /// A byte budget in thousands of screen pixels.
    static double kilopixelsForBytes(quint64 bytes);
    /// The primary screen's bytes per pixel; 0 while unknown.
    static int bytesPerScreenPixel();

private:
    CFileBrowserThumbnailPixmap storeStateOnly(const QString& key, int state);
    void makeRoom(double cost, const QString& keptKey = QString());
    void insertNew(const QString& key, const CFileBrowserThumbnailPixmap& pixmap, double cost);
    void replace(const QString& key, const CFileBrowserThumbnailPixmap& pixmap, double cost);
    void forgetUse(const QString& key);

    double m_limit = 0;
    double m_used = 0;
    QHash<QString, CFileBrowserThumbnailPixmap> m_entries;
    // Oldest first; std::multimap keeps keys of one millisecond in insertion order.
    std::multimap<qint64, QString> m_useOrder;
};
