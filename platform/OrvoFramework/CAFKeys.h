#pragma once

// Normalised names under which the optical-module database files cameras and
// lenses, so that EXIF texts ("NIKON CORPORATION", "EF24-105mm f/4L IS USM")
// meet the database's names ("Nikon", "Canon EF 24-105mm f/4L IS USM").

#include <string>

namespace Orvo {
namespace CAFKeys {

// ASCII by design: the C library's versions follow the user's language (in
// Turkish, 'I' has no lower case among single bytes), and the keys must
// match the database's, made in the C locale.
inline bool isAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char lower(unsigned char c)
{
    return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

inline std::string lowerKept(const std::string& text, const char* alsoKept)
{
    std::string out;
    for (unsigned char c : text) {
        if (isAlnum(c))
            out += lower(c);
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
        if (isAlnum(c))
            word += lower(c);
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
        if (isAlnum(c) || c == '.') {
            out += lower(c);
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
