/*
 * Moves a thumbnail's load state forward, back to the settled preview, or to outdated; none of
 * these moves touches the pixels.
 */
#include "FileBrowserThumbnailPixmap.h"

#include <UtilsDllLumetrav1/Assert.h>

namespace {
const char* const kSourceFile = "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmap";
constexpr int kUnknownStateLine = 45;
} // namespace

CFileBrowserThumbnailPixmap::~CFileBrowserThumbnailPixmap() = default;

void CFileBrowserThumbnailPixmap::markCancelled()
{
    const bool known = m_state >= tlsNothingRequested && m_state <= tlsOutdated;
    ORVO_ASSERT(known, kSourceFile, kUnknownStateLine, "");
    if (known)
        m_state = tlsOutdated;
}

bool CFileBrowserThumbnailPixmap::advance()
{
    // The numbers do not follow the loading order: a fresh thumbnail goes 1, 2, 4, 3, 5. Ready and
    // failed ones stay as they are.
    switch (m_state) {
    case tlsNothingRequested:
    case tlsOutdated:
        m_state = tlsExifRequested;
        return true;
    case tlsExifRequested:
        m_state = tlsExifSettled;
        return true;
    case tlsExifSettled:
        m_state = tlsHiResRequested;
        return true;
    case tlsHiResRequested:
        m_state = tlsHiResReady;
        return true;
    default:
        return false;
    }
}

bool CFileBrowserThumbnailPixmap::settleToExif()
{
    switch (m_state) {
    case tlsExifRequested:
    case tlsHiResRequested:
    case tlsHiResReady:
        m_state = tlsExifSettled;
        return true;
    // An outdated entry answers true but stays outdated, so loading still starts over.
    case tlsExifSettled:
    case tlsOutdated:
        return true;
    default:
        return false;
    }
}
