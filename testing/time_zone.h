#pragma once

// Runs the rest of a scope in another time zone and restores the one before.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace sorvan::testkit {

class TimeZone
{
public:
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            _old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (_old) {
            setenv("TZ", _old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> _old;
};

}  // namespace sorvan::testkit
