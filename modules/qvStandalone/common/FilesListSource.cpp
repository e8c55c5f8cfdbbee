/*
 * Hands out a list of files one by one, front to back, in a single pass.
 */
#include "modules/qvStandalone/common/FilesListSource.h"

#include <UtilsDllLumetrav1/Assert.h>

CFilesListSource::CFilesListSource(const QFileInfoList& files) : m_files(files), m_next(m_files.constBegin())
{
    ORVO_ASSERT(!m_files.isEmpty(), "FilesListSource", 11, nullptr);
}

void CFilesListSource::begin() {}

// At the end it returns false and leaves `file` unchanged.
bool CFilesListSource::next(QFileInfo& file)
{
    if (m_next == m_files.constEnd())
        return false;
    file = *m_next++;
    return true;
}
