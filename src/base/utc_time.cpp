/*
 * Formats seconds since the Unix epoch as a UTC timestamp by splitting them into whole days and
 * the time of day, then turning the days into a civil date with integer arithmetic only.
 */
#include "base/utc_time.h"

#include <cstdio>

namespace orvane {

std::string format_utc_time(std::uint64_t unix_seconds) {
    const std::uint64_t days = unix_seconds / 86'400;
    const std::uint64_t time_of_day = unix_seconds % 86'400;

    // Civil from days (H. Hinnant), counted from 0000-03-01 so that every quantity stays
    // unsigned; u64 seconds give at most ~2.1e14 days, far from any overflow.
    const std::uint64_t z = days + 719'468;
    // 146097 days make one 400-year Gregorian cycle; for second 0, z is 719468, era 4 and
    // day_of_era 135080.
    const std::uint64_t era = z / 146'097;
    const std::uint64_t day_of_era = z - era * 146'097;
    const std::uint64_t year_of_era =
        (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::uint64_t shifted_month = (5 * day_of_year + 2) / 153;  // March = 0
    const std::uint64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    // The March-based month wraps: for second 0, day_of_year 306 gives shifted_month 10, so month
    // 1, day 1 and year 369 + 1600 + 1 = 1970.
    const std::uint64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const std::uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    char text[64];
    const int length = std::snprintf(text, sizeof text, "%04llu-%02llu-%02lluT%02llu:%02llu:%02lluZ",
                                     static_cast<unsigned long long>(year),
                                     static_cast<unsigned long long>(month),
                                     static_cast<unsigned long long>(day),
                                     static_cast<unsigned long long>(time_of_day / 3'600),
                                     static_cast<unsigned long long>(time_of_day / 60 % 60),
                                     static_cast<unsigned long long>(time_of_day % 60));
    // snprintf's return value is the length written; %04llu pads short years and widens long ones.
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace orvane
