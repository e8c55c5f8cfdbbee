#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ftw.h>

namespace LumTest {

/// A temporary folder removed by the names its files have on disk. Qt walks
/// a folder by decoded names, so it cannot remove a file whose name is not in
/// the locale's encoding and leaves the folder behind; tests that make such
/// names use this one.
class NativeTemporaryDir : public QTemporaryDir
{
public:
    NativeTemporaryDir() = default;
    ~NativeTemporaryDir()
    {
        if (!isValid())
            return;
        // Children before their folder, links themselves and not what they name.
        ::nftw(
            QFile::encodeName(path()).constData(),
            [](const char* name, const struct stat*, int, FTW*) {
                std::remove(name);
                return 0; // go on with the rest
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
    Q_DISABLE_COPY(NativeTemporaryDir)
};

} // namespace LumTest
