#pragma once

#include <QByteArray>

#include <ctime>

namespace LumTest {

/// Runs the test under another time zone (an IANA name such as
/// "Asia/Tokyo") until it goes out of scope. CTest runs every test in UTC,
/// which hides mistakes between a clock's reading and local time.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char* zone)
        : m_previous(qgetenv("TZ")), m_hadZone(qEnvironmentVariableIsSet("TZ"))
    {
        set(zone);
    }
    ~TimeZoneScope()
    {
        if (m_hadZone) {
            set(m_previous.constData());
        } else {
            qunsetenv("TZ");
            tzset();
        }
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    static void set(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

    QByteArray m_previous;
    bool m_hadZone;
};

} // namespace LumTest
