#pragma once

#include <exiv2/exiv2.hpp>

#include <optional>

namespace Orvo {

/// The first value of an EXIF number as a quotient; nothing for n/0, which
/// EXIF uses for "unknown". Exiv2 hands an unsigned rational out as a signed
/// pair, so a numerator or denominator of 2^31 or more (some cameras scale
/// both up that far) would turn negative; it is divided as it is stored.
inline std::optional<double> exifRatio(const Exiv2::Exifdatum& datum)
{
    if (const auto* value = dynamic_cast<const Exiv2::URationalValue*>(&datum.value())) {
        const Exiv2::URational r = value->value_.at(0);
        return r.second == 0 ? std::nullopt : std::optional<double>(double(r.first) / double(r.second));
    }
    const Exiv2::Rational r = datum.toRational(0);
    return r.second == 0 ? std::nullopt : std::optional<double>(double(r.first) / double(r.second));
}

} // namespace Orvo
