#pragma once

// Normalised names under which the optical-module database files cameras and
// lenses, so that EXIF texts ("NIKON CORPORATION", "EF24-105mm f/4L IS USM")
// meet the database's names ("Nikon", "Canon EF 24-105mm f/4L IS USM").

#include <cctype>
#include <string>

namespace Orvo {
namespace CAFKeys {

inline std::string lowerKept(const std::string& text, const char* alsoKept)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c))
            out += char(std::tolower(c));
        else if (c != 0 && std::string(alsoKept).find(char(c)) != std::string::npos)
            out += char(c);
    }
    return out;
}

/// The maker's first word in lower case: "NIKON CORPORATION" -> "nikon".
inline std::string makerKey(const std::string& maker)
{
    std::string word;
    for (unsigned char c : maker) {
        if (std::isalnum(c))
            word += char(std::tolower(c));
        else if (!word.empty())
            break;
    }
    return word;
}

inline std::string withoutPrefix(const std::string& key, const std::string& prefix)
{
    if (!prefix.empty() && key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0)
        return key.substr(prefix.size());
    return key;
}

/// A body's model without the maker, letters and digits only: "NIKON D1" -> "d1".
inline std::string modelKey(const std::string& maker, const std::string& model)
{
    return withoutPrefix(lowerKept(model, ""), makerKey(maker));
}

/// A lens name without the maker, keeping "./-": "Canon EF 24-105mm f/4L" -> "ef24-105mmf/4l".
inline std::string lensKey(const std::string& maker, const std::string& model)
{
    return withoutPrefix(lowerKept(model, "./-"), makerKey(maker));
}

/// A module id part made of lower-case letters, digits, '.' and '-'.
inline std::string idPart(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '.') {
            out += char(std::tolower(c));
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && (out.back() == '-' || out.back() == '.'))
        out.pop_back();
    while (!out.empty() && out.front() == '.')
        out.erase(out.begin());
    return out;
}

/// Matching ids join a body and a module cid with this character, which
/// neither part contains.
constexpr char kMatchSeparator = '_';

} // namespace CAFKeys
} // namespace Orvo
