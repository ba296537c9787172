#pragma once

// The time zone (TZ) of a test, put back as it was when the object goes.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tonehark::testing {

class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            Old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (Old) {
            setenv("TZ", Old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> Old;
};

}  // namespace tonehark::testing
