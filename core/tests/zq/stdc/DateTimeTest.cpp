// Tests for dates, Strftime and stopwatches, with the C library's gmtime and strftime as the oracle.
#include "zq/stdc/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

using Quarro::StdC::BrokenDownTime;
using Quarro::StdC::DateTime;
using Quarro::StdC::Stopwatch;

// Instants around leap days, century years and the 1970 and 2038 boundaries.
constexpr int64_t kInstants[] = {
    0,            // 1970-01-01 00:00:00
    59,           // first minute
    86399,        // 1970-01-01 23:59:59
    68169599,     // 1972-02-29 23:59:59, first leap day after the epoch
    94694399,     // 1972-12-31 23:59:59, day 366
    915148799,    // 1998-12-31 23:59:59
    951782400,    // 2000-02-29, leap century
    978220800,    // 2000-12-31, day 366 of a leap century
    1709164800,   // 2024-02-29
    1709251199,   // 2024-02-29 23:59:59
    1797465600,   // 2026-12-16, a Wednesday
    2147483647,   // 2038-01-19 03:14:07, last 32-bit second
    2147483648,   // one past it
    4107542399,   // 2100-02-28 23:59:59, not a leap century
    4107542400,   // 2100-03-01
    -1,           // 1969-12-31 23:59:59
    -2203891200,  // 1900-03-01
    -62135596800, // 0001-01-01
    253402300799, // 9999-12-31 23:59:59
};

std::string CStrftime(const char* format, const struct tm& t)
{
    char buffer[512];
    size_t n = strftime(buffer, sizeof buffer, format, &t);
    return std::string(buffer, n);
}

std::string OurStrftime(const char* format, const BrokenDownTime& t)
{
    char buffer[512];
    size_t n = Quarro::StdC::Strftime(buffer, sizeof buffer, format, t);
    EXPECT_EQ(std::strlen(buffer), n);
    return std::string(buffer, n);
}

struct tm GmTime(int64_t unix)
{
    time_t value = static_cast<time_t>(unix);
    struct tm t;
    gmtime_r(&value, &t);
    return t;
}

TEST(DateTime, BrokenDownTimeMatchesGmtime)
{
    for (int64_t unix : kInstants) {
        const struct tm expected = GmTime(unix);
        BrokenDownTime t;
        DateTime::FromUnixTime(unix).ToBrokenDownTime(t);
        EXPECT_EQ(t.mSecond, expected.tm_sec) << unix;
        EXPECT_EQ(t.mMinute, expected.tm_min) << unix;
        EXPECT_EQ(t.mHour, expected.tm_hour) << unix;
        EXPECT_EQ(t.mDayOfMonth, expected.tm_mday) << unix;
        EXPECT_EQ(t.mMonth, expected.tm_mon) << unix;
        EXPECT_EQ(t.mYear, expected.tm_year) << unix;
        EXPECT_EQ(t.mDayOfWeek, expected.tm_wday) << unix;
        EXPECT_EQ(t.mDayOfYear, expected.tm_yday) << unix;
        EXPECT_EQ(t.mIsDaylightSaving, 0);
    }
}

TEST(DateTime, SetFromGmtimePartsGivesTheSameInstant)
{
    for (int64_t unix : kInstants) {
        const struct tm p = GmTime(unix);
        DateTime d;
        d.Set(p.tm_year + 1900, p.tm_mon + 1, p.tm_mday, p.tm_hour, p.tm_min, p.tm_sec, 250);
        EXPECT_EQ(d.ToUnixTime(), unix);
        EXPECT_EQ(d.GetNanoseconds(), 250u);
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeYear), p.tm_year + 1900) << unix;
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeMonth), p.tm_mon + 1) << unix;
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeDayOfMonth), p.tm_mday) << unix;
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeDayOfYear), p.tm_yday + 1) << unix;
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeDayOfWeek), p.tm_wday + 1) << unix;
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeWeekOfYear), p.tm_yday / 7 + 1) << unix;
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeWeekOfMonth), (p.tm_mday - 1) / 7 + 1) << unix;
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeHour), p.tm_hour) << unix;
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeMinute), p.tm_min) << unix;
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeSecond), p.tm_sec) << unix;
        EXPECT_EQ(d.GetParameter(Quarro::StdC::kDateTimeNanosecond), 250) << unix;
    }
    EXPECT_EQ(DateTime::FromUnixTime(0).GetSeconds(), 62135683200);
    EXPECT_EQ(DateTime::FromUnixTime(-62135596800).GetSeconds(), 86400); // 0001-01-01
    EXPECT_EQ(DateTime().GetParameter(0), 0);
    EXPECT_EQ(DateTime().GetParameter(12), 0);
}

TEST(DateTime, StrftimeMatchesTheCLibrary)
{
    // %c differs from the C locale only in padding the day with '0' rather than ' '.
    const char* const formats[] = {
        "%a %A %b %B %h|%C|%d|%e|%D|%F|%H|%I|%j|%m|%M|%n|%p|%R|%S|%t|%T|%u|%w|%U|%W|%y|%Y|%%",
        "%x %X %r",
        "plain text, no conversions",
    };
    for (int64_t unix : kInstants) {
        const struct tm c = GmTime(unix);
        if (c.tm_year + 1900 < 1000) {
            continue; // glibc does not pad %Y and %C to four and two digits
        }
        BrokenDownTime t;
        DateTime::FromUnixTime(unix).ToBrokenDownTime(t);
        for (const char* format : formats) {
            EXPECT_EQ(OurStrftime(format, t), CStrftime(format, c)) << format << " at " << unix;
        }
        EXPECT_EQ(OurStrftime("%c", t), CStrftime("%a %b %d %H:%M:%S %Y", c)) << unix;
        // glibc's '-' flag is what '#' does here.
        EXPECT_EQ(OurStrftime("%#d %#m %#H %#j %#e", t), CStrftime("%-d %-m %-H %-j %-e", c)) << unix;
    }
}

TEST(DateTime, StrftimeZoneMatchesTheCLibraryForLocalTime)
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    BrokenDownTime t;
    EXPECT_EQ(OurStrftime("%z", t), CStrftime("%z", local));
    EXPECT_EQ(Quarro::StdC::GetTimeZoneBias(), local.tm_gmtoff / 60 * 60);
    char expected[32];
    std::snprintf(expected, sizeof expected, "+%6d", static_cast<int>(local.tm_gmtoff / 60 * 60));
    EXPECT_EQ(OurStrftime("%Z", t), expected);
}

TEST(DateTime, StrftimeEdgeCases)
{
    DateTime d;
    d.Set(2024, 3, 5, 0, 7, 0, 0);
    BrokenDownTime t;
    d.ToBrokenDownTime(t);
    EXPECT_EQ(OurStrftime("%d/%m/%Y", t), "05/03/2024");
    EXPECT_EQ(OurStrftime("%#d", t), "5");
    EXPECT_EQ(OurStrftime("%e", t), " 5");
    EXPECT_EQ(OurStrftime("%I %p|%#c|%Ed%Om", t), "12 AM|Tue Mar 5 0:7:0 2024|0503");
    EXPECT_EQ(OurStrftime("%G%g|%q|%[|100%", t), "|q|[|100%");

    BrokenDownTime yearOne;
    DateTime::FromUnixTime(-62135596800).ToBrokenDownTime(yearOne);
    EXPECT_EQ(OurStrftime("%Y %C %y %F", yearOne), "0001 00 01 0001-01-01");

    char small[10];
    EXPECT_EQ(Quarro::StdC::Strftime(small, sizeof small, "%d/%m/%Y", t), 0u); // needs 11 with the terminator
    char exact[11];
    EXPECT_EQ(Quarro::StdC::Strftime(exact, sizeof exact, "%d/%m/%Y", t), 10u);
    EXPECT_EQ(Quarro::StdC::Strftime(exact, 0, "x", t), 0u);

    BrokenDownTime bad = t;
    bad.mMonth = 12;
    EXPECT_EQ(Quarro::StdC::Strftime(exact, sizeof exact, "%b", bad), 0u);
    bad = t;
    bad.mDayOfWeek = -1;
    EXPECT_EQ(Quarro::StdC::Strftime(exact, sizeof exact, "%A", bad), 0u);

    Quarro::StdC::StrftimeNames names = Quarro::StdC::StrftimeNames::GetDefault();
    names.mMonths[2] = "Maerz";
    names.mDateFormat = "%d.%m.%Y";
    char buffer[64];
    Quarro::StdC::Strftime(buffer, sizeof buffer, "%B %x", t, &names);
    EXPECT_STREQ(buffer, "Maerz 05.03.2024");
}

TEST(DateTime, IsoWeekNumbers)
{
    // The week numbering rule: 2021-01-01 (a Friday) is in week 53, 2024-12-30 (a Monday)
    // in week 1 of the next year by ISO, but week 53 by this rule.
    struct Case
    {
        int mYear, mMonth, mDay;
        const char* mExpected;
    };
    for (const Case& c : {Case{2021, 1, 1, "53"}, Case{2021, 1, 4, "01"}, Case{2020, 1, 1, "01"},
                          Case{2026, 12, 16, "51"}, Case{2024, 12, 30, "53"}}) {
        DateTime d;
        d.Set(c.mYear, c.mMonth, c.mDay, 12, 0, 0, 0);
        BrokenDownTime t;
        d.ToBrokenDownTime(t);
        EXPECT_EQ(OurStrftime("%V", t), c.mExpected) << c.mYear << "-" << c.mMonth << "-" << c.mDay;
    }
}

std::string Ymd(const DateTime& d)
{
    BrokenDownTime t;
    d.ToBrokenDownTime(t);
    return OurStrftime("%Y-%m-%d %H:%M:%S", t);
}

TEST(DateTime, SetRollsOverAndKeepsParts)
{
    DateTime d;
    d.Set(2024, 2, 30, 0, 0, 0, 0);
    EXPECT_EQ(Ymd(d), "2024-03-01 00:00:00");
    d.Set(2024, 14, 10, 0, 0, 0, 0);
    EXPECT_EQ(Ymd(d), "2025-02-10 00:00:00");
    d.Set(2024, 0, -1, 13, -1, -1, -1); // keep everything but the hour
    EXPECT_EQ(Ymd(d), "2024-02-10 13:00:00");
    d.Set(2024, -3, 10, 0, 0, 0, 1500000000); // months below 1 borrow from the year
    EXPECT_EQ(Ymd(d), "2023-09-10 00:00:01");
    EXPECT_EQ(d.GetNanoseconds(), 500000000u);
    d.Set(-5, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(d.GetSeconds(), 0);
    EXPECT_EQ(Ymd(d), "0000-12-31 00:00:00");
}

TEST(DateTime, AddTime)
{
    DateTime d;
    d.Set(2023, 1, 31, 10, 0, 0, 0);
    d.AddTime(Quarro::StdC::kDateTimeMonth, 1);
    EXPECT_EQ(Ymd(d), "2023-03-03 10:00:00");
    d.Set(2023, 1, 15, 10, 0, 0, 0);
    d.AddTime(Quarro::StdC::kDateTimeMonth, -1);
    EXPECT_EQ(Ymd(d), "2022-12-15 10:00:00");
    d.AddTime(Quarro::StdC::kDateTimeMonth, 25);
    EXPECT_EQ(Ymd(d), "2025-01-15 10:00:00");
    d.AddTime(Quarro::StdC::kDateTimeMonth, -13);
    EXPECT_EQ(Ymd(d), "2023-12-15 10:00:00");
    d.AddTime(Quarro::StdC::kDateTimeYear, 1);
    EXPECT_EQ(Ymd(d), "2024-12-15 10:00:00");
    d.AddTime(Quarro::StdC::kDateTimeWeekOfYear, -2);
    d.AddTime(Quarro::StdC::kDateTimeDayOfWeek, 1);
    d.AddTime(Quarro::StdC::kDateTimeHour, 14);
    d.AddTime(Quarro::StdC::kDateTimeMinute, 61);
    d.AddTime(Quarro::StdC::kDateTimeSecond, -1);
    EXPECT_EQ(Ymd(d), "2024-12-03 01:00:59");
    d.AddTime(0, 100);
    d.AddTime(12, 100);
    EXPECT_EQ(Ymd(d), "2024-12-03 01:00:59");

    d.AddTime(Quarro::StdC::kDateTimeNanosecond, 1500000000);
    EXPECT_EQ(Ymd(d), "2024-12-03 01:01:00");
    EXPECT_EQ(d.GetNanoseconds(), 500000000u);
    d.AddTime(Quarro::StdC::kDateTimeNanosecond, -700000000); // borrows a second
    EXPECT_EQ(Ymd(d), "2024-12-03 01:00:59");
    EXPECT_EQ(d.GetNanoseconds(), 800000000u);

    d.AddTime(Quarro::StdC::kDateTimeYear, -3000);
    EXPECT_EQ(d.GetSeconds(), 0);
    d.Set(2024, 1, 1, 0, 0, 0, 0);
    d.AddTime(Quarro::StdC::kDateTimeSecond, INT64_MIN);
    EXPECT_EQ(d.GetSeconds(), 0);
    d.AddTime(Quarro::StdC::kDateTimeWeekOfYear, INT64_MAX); // saturates instead of wrapping
    EXPECT_EQ(d.GetSeconds(), INT64_MAX);
    d.Set(2024, 1, 1, 0, 0, 0, 0);
    d.AddTime(Quarro::StdC::kDateTimeYear, INT64_MAX);
    EXPECT_EQ(d.GetSeconds(), INT64_MAX);
    d.AddTime(Quarro::StdC::kDateTimeMonth, INT64_MIN);
    EXPECT_EQ(d.GetSeconds(), 0);
    d.Set(2024, 1, 1, 0, 0, 0, 0);
    d.AddTime(Quarro::StdC::kDateTimeYear, INT64_MIN);
    EXPECT_EQ(d.GetSeconds(), 0);
}

TEST(DateTime, Compare)
{
    DateTime morning, night, tomorrow;
    morning.Set(2026, 12, 16, 10, 0, 0, 0);
    night.Set(2026, 12, 16, 23, 0, 0, 0);
    tomorrow.Set(2026, 12, 17, 9, 0, 0, 5);
    EXPECT_EQ(morning.GetParameter(Quarro::StdC::kDateTimeDayOfWeek), 4);
    EXPECT_EQ(morning.Compare(night, true, false), 0);
    EXPECT_EQ(morning.Compare(night, false, true), -1);
    EXPECT_EQ(morning.Compare(night, true, true), -1);
    EXPECT_EQ(night.Compare(tomorrow, false, false), -1);
    EXPECT_EQ(night.Compare(tomorrow, false, true), 1);
    EXPECT_EQ(tomorrow.Compare(morning, true, false), 1);
    DateTime later = tomorrow;
    later.AddTime(Quarro::StdC::kDateTimeNanosecond, 1);
    EXPECT_EQ(tomorrow.Compare(later, false, true), -1);
    EXPECT_EQ(later.Compare(later, true, true), 0);
}

TEST(DateTime, CurrentTimeAgreesWithTheClock)
{
    const time_t before = time(nullptr);
    DateTime utc;
    utc.SetFromCurrentTime(Quarro::StdC::kTimeZoneUTC, false);
    const time_t after = time(nullptr);
    EXPECT_GE(utc.ToUnixTime(), before);
    EXPECT_LE(utc.ToUnixTime(), after);
    EXPECT_EQ(utc.GetNanoseconds(), 0u);

    DateTime local;
    local.SetFromCurrentTime(Quarro::StdC::kTimeZoneLocal, true);
    EXPECT_NEAR(static_cast<double>(local.ToUnixTime() - Quarro::StdC::GetTimeZoneBias()), static_cast<double>(after),
                2.0);
    EXPECT_GE(Quarro::StdC::GetCurrentDateTimeParameter(Quarro::StdC::kDateTimeYear, Quarro::StdC::kTimeZoneUTC), 2024);

    const uint64_t first = Quarro::StdC::GetTimeNanoseconds();
    const uint64_t second = Quarro::StdC::GetTimeNanoseconds();
    EXPECT_GE(second, first);
    EXPECT_NEAR(static_cast<double>(first) / 1e9, static_cast<double>(time(nullptr)), 2.0);
}

TEST(Stopwatch, ConvertsBetweenUnits)
{
    Stopwatch watch(Stopwatch::kNanoseconds, false);
    EXPECT_FALSE(watch.IsRunning());
    watch.SetElapsedTime(1500000000);
    watch.SetUnits(Stopwatch::kMilliseconds);
    EXPECT_EQ(watch.GetElapsedTime(), 1500u);
    watch.SetUnits(Stopwatch::kMicroseconds);
    EXPECT_EQ(watch.GetElapsedTime(), 1500000u);
    watch.SetUnits(Stopwatch::kSeconds);
    EXPECT_EQ(watch.GetElapsedTime(), 1u); // the rounding term is just below one half
    watch.SetUnits(Stopwatch::kMinutes);
    watch.SetElapsedTime(3);
    watch.SetUnits(Stopwatch::kSeconds);
    EXPECT_EQ(watch.GetElapsedTime(), 180u);
    watch.SetUnits(Stopwatch::kTicks);
    EXPECT_EQ(watch.GetElapsedTime(), 180u * Stopwatch::GetTicksPerSecond());

    // A day of nanoseconds keeps its last digits.
    Stopwatch day(Stopwatch::kNanoseconds, false);
    day.SetElapsedTime(86400000000123ull);
    EXPECT_EQ(day.GetElapsedTime(), 86400000000123ull);
}

TEST(Stopwatch, RunsAndStops)
{
    Stopwatch watch(Stopwatch::kNanoseconds, true);
    EXPECT_TRUE(watch.IsRunning());
    const uint64_t a = watch.GetElapsedTime();
    const uint64_t b = watch.GetElapsedTime();
    EXPECT_GE(b, a);
    watch.Stop();
    EXPECT_FALSE(watch.IsRunning());
    const uint64_t stopped = watch.GetElapsedTime();
    EXPECT_GE(stopped, b);
    EXPECT_EQ(watch.GetElapsedTime(), stopped);
    watch.Start();
    EXPECT_GE(watch.GetElapsedTime(), stopped);
    watch.SetElapsedTime(5);
    EXPECT_TRUE(watch.IsRunning());
    EXPECT_GE(watch.GetElapsedTime(), 5u);
    watch.Reset();
    EXPECT_EQ(watch.GetElapsedTime(), 0u);
}

} // namespace
