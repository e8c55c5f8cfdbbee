#pragma once

#include "OrvoFramework/Dictionary.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Orvo {

class Exif;

/// The optical-module database: which modules (lens calibrations) exist,
/// which bodies and lenses they fit, and their file checksums. Loaded whole
/// into memory by LoadDB; reading is safe from several threads once loaded.
/// A matching id names a body and a module ("<body>_<cid>"); module files are
/// named by the cid alone.
class CAFList
{
public:
    /// `path` may be empty; LoadDB names the file.
    explicit CAFList(const std::string& path);
    ~CAFList();
    CAFList(const CAFList&) = delete;
    CAFList& operator=(const CAFList&) = delete;

    /// Reads the database at `path` (UTF-8), replacing what was loaded. An
    /// unreadable file leaves an empty list with an empty version.
    void LoadDB(const std::string& path);
    /// The version LoadDB would give the database at `path`, found without
    /// loading its rows, which in a large database takes seconds.
    static std::string ReadVersion(const std::string& path);
    /// Four dot-separated numbers, or empty when nothing usable is loaded.
    std::string GetVersion() const;
    /// "maker", "model", "lens" and "cid" of a matching id; empty when unknown.
    Dictionary GetModuleInfo(const std::string& id) const;
    /// True when the module file beside the database differs from the
    /// module the database describes.
    bool IsProfileOutOfDate(const std::string& cid) const;
    /// The SHA-1 (lower-case hexadecimal) the database gives the module's
    /// file; empty when it names none.
    std::string GetModuleChecksum(const std::string& cid) const;
    /// Appends the ids of the modules that fit the body and lens of `exif`;
    /// false when no database is loaded or `exif` is null.
    bool GetMatchingModules(const Exif* exif, std::vector<std::string>& ids) const;

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

} // namespace Orvo
