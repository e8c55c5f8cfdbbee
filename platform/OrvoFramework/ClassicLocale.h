#pragma once

#include <locale.h>

namespace Orvo {

/// Runs the calling thread in the C locale while it lives, for LibRaw's
/// calls. LibRaw compares maker names and reads numbers in text with the C
/// library, which follows the user's language once Qt has set it up: in
/// Turkish "NIKON" and "Nikon" differ (the camera goes unrecognised and its
/// colours are lost), in German "0.5" reads as 0. Other threads keep theirs.
class ClassicLocaleScope
{
public:
    ClassicLocaleScope() : m_previous(::uselocale(classic())) {}
    ~ClassicLocaleScope() { ::uselocale(m_previous); }
    ClassicLocaleScope(const ClassicLocaleScope&) = delete;
    ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
    static locale_t classic()
    {
        // Made once and never freed: threads may still be using it at exit.
        static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return locale;
    }

    locale_t m_previous;
};

} // namespace Orvo
