#pragma once

#include <QPixmap>

/// How far the thumbnail of a photo has come.
enum ThumbnailLoadState
{
    tlsNothingRequested = 1,
    tlsExifRequested = 2,
    /// The embedded preview is settled and the full-resolution one is asked for.
    tlsHiResRequested = 3,
    /// The embedded preview is held, or its request ended without one.
    tlsExifSettled = 4,
    tlsHiResReady = 5,
    /// Loading failed, whether the file cannot be decoded or is gone; it is
    /// not asked for again.
    tlsFailed = 6,
    /// The file changed: the old picture still shows, loading starts over.
    tlsOutdated = 7,
};

/// A thumbnail pixmap together with its load state.
class CFileBrowserThumbnailPixmap : public QPixmap
{
public:
    CFileBrowserThumbnailPixmap() = default;
    CFileBrowserThumbnailPixmap(const QPixmap& pixmap, int state) : QPixmap(pixmap), m_state(state) {}
    CFileBrowserThumbnailPixmap(const CFileBrowserThumbnailPixmap& other) = default;
    CFileBrowserThumbnailPixmap& operator=(const CFileBrowserThumbnailPixmap& other) = default;
    ~CFileBrowserThumbnailPixmap() override;

    int state() const { return m_state; }
    void setState(int state) { m_state = state; }

    void markHiResReady() { m_state = tlsHiResReady; }
    void markExifSettled() { m_state = tlsExifSettled; }
    /// Any known state becomes outdated.
    void markCancelled();
    /// One step along the way to the full-resolution thumbnail; false at its end.
    bool advance();
    /// Withdraws a request back to the settled embedded preview; false for
    /// states that cannot be settled.
    bool settleToExif();

private:
    int m_state = tlsNothingRequested;
};
