#pragma once

#include "modules/qvStandalone/common/IFilesSource.h"

#include <QFileInfoList>

/// A source over a fixed list of files; it yields them once.
class CFilesListSource : public IFilesSource
{
public:
    explicit CFilesListSource(const QFileInfoList& files);

    void begin() override;
    bool next(QFileInfo& file) override;

private:
    QFileInfoList m_files;
    QFileInfoList::const_iterator m_next;
};
