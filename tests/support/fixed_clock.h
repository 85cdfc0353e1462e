// Points the toolkit's clock at a chosen UTC moment for the life of the object.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

#include "toolkit/datetime.h"

namespace testsupport {

class FixedClock {
public:
    FixedClock() : saved_clock_(Datetime_clock) {
        const char *tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (had_tz_) saved_tz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        Datetime_clock = now;
    }
    ~FixedClock() {
        Datetime_clock = saved_clock_;
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;

    // The local (here UTC) time the clock shows from now on.
    static void set(int year, int month, int day, int hour, int minute, int second) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        moment() = timegm(&parts);
    }

private:
    static std::time_t &moment() {
        static std::time_t fixed = 0;
        return fixed;
    }
    static std::time_t now(void) { return moment(); }

    std::time_t (*saved_clock_)(void);
    std::string saved_tz_;
    bool had_tz_ = false;
};

}  // namespace testsupport
