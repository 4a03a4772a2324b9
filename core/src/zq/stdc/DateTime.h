// Calendar dates with nanoseconds, strftime-style formatting, stopwatches and wall-clock time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Quarro::StdC {

// Calendar part codes for DateTime::GetParameter, AddTime and GetCurrentDateTimeParameter.
enum DateTimeParameter : int
{
    kDateTimeYear = 1,
    kDateTimeMonth = 2,       // 1-12
    kDateTimeWeekOfYear = 3,  // (day of year - 1) / 7 + 1
    kDateTimeWeekOfMonth = 4, // (day of month - 1) / 7 + 1
    kDateTimeDayOfYear = 5,   // 1-366
    kDateTimeDayOfMonth = 6,  // 1-31
    kDateTimeDayOfWeek = 7,   // 1 Sunday to 7 Saturday
    kDateTimeHour = 8,
    kDateTimeMinute = 9,
    kDateTimeSecond = 10,
    kDateTimeNanosecond = 11,
};

// Time-zone codes: UTC, or anything else for the device's local time.
enum DateTimeZone : int
{
    kTimeZoneUTC = 1,
    kTimeZoneLocal = 2,
};

// The C library's broken-down time, field for field.
struct BrokenDownTime
{
    int mSecond = 0;
    int mMinute = 0;
    int mHour = 0;
    int mDayOfMonth = 1;
    int mMonth = 0;     // 0-11
    int mYear = 0;      // year - 1900
    int mDayOfWeek = 0; // 0 Sunday
    int mDayOfYear = 0; // 0-365
    int mIsDaylightSaving = 0;
};

// A date and time in the proleptic Gregorian calendar: seconds since 0000-12-31 00:00:00
// (so 0001-01-01 is day 1) and nanoseconds. A plain value; never negative.
class DateTime
{
public:
    // Seconds of 1970-01-01 00:00:00 on this scale.
    static constexpr int64_t kUnixEpochSeconds = 62135683200;

    DateTime() = default;
    explicit DateTime(int64_t seconds, uint32_t nanoseconds = 0);

    static DateTime FromUnixTime(int64_t unixSeconds, uint32_t nanoseconds = 0)
    {
        return DateTime(unixSeconds + kUnixEpochSeconds, nanoseconds);
    }
    int64_t ToUnixTime() const { return mSeconds - kUnixEpochSeconds; }

    int64_t GetSeconds() const { return mSeconds; }
    uint32_t GetNanoseconds() const { return mNanoseconds; }

    // A year, month or day of 0 or -1, and an hour, minute, second or nanosecond of -1,
    // keep the current part. Months beyond 1-12 carry into the year and days beyond the
    // month roll into the next; a result before the start of the scale becomes 0.
    void Set(int year, int month, int day, int hour, int minute, int second, int nanosecond);
    // The part for a DateTimeParameter code; unknown codes give 0.
    int64_t GetParameter(int code) const;
    // Adds a signed amount of a part. Years and months keep the day, which may roll over
    // (31 January plus a month is 3 March, or 2 March in a leap year). Codes 0 and above
    // 11 change nothing. A result before the start of the scale becomes 0.
    void AddTime(int code, int64_t amount);
    // The current time in UTC or local time, with the microseconds when asked.
    void SetFromCurrentTime(int timeZone, bool withFraction);
    // -1, 0 or 1. Date only: day numbers. Time only: time of day, then nanoseconds. Both
    // or neither: the whole value.
    int Compare(const DateTime& other, bool compareDate, bool compareTime) const;
    void ToBrokenDownTime(BrokenDownTime& out) const;

    friend bool operator==(const DateTime&, const DateTime&) = default;

private:
    void SetParts(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                  int64_t nanosecond);

    int64_t mSeconds = 0;
    uint32_t mNanoseconds = 0;
};

// The part of the current time in the given time zone.
int64_t GetCurrentDateTimeParameter(int code, int timeZone);
// Seconds east of UTC of the device's time zone.
int64_t GetTimeZoneBias();
// Wall-clock nanoseconds since 1970, read from the clock once and advanced by the
// monotonic counter afterwards, so it never jumps when the clock is changed.
uint64_t GetTimeNanoseconds();

// Names and formats Strftime uses. The built-in table is English.
struct StrftimeNames
{
    const char* mWeekdayAbbreviations[7];
    const char* mWeekdays[7];
    const char* mMonthAbbreviations[12];
    const char* mMonths[12];
    const char* mAm;
    const char* mPm;
    const char* mDateTimeFormat;   // %c
    const char* mDateFormat;       // %x
    const char* mTimeFormat;       // %X
    const char* mTime12HourFormat; // %r

    static const StrftimeNames& GetDefault();
};

// Formats `time` into `output` (terminated) like the C library's strftime: returns the
// bytes written without the terminator, or 0 when the result does not fit or a name index
// is out of range. `names` null means the built-in table.
size_t Strftime(char* output, size_t capacity, const char* format, const BrokenDownTime& time,
                const StrftimeNames* names = nullptr);

// Elapsed time from the monotonic tick counter, in a chosen unit.
class Stopwatch
{
public:
    enum Units : int
    {
        kTicks = 0,
        kTicks2 = 1,
        kNanoseconds = 2,
        kMicroseconds = 3,
        kMilliseconds = 4,
        kSeconds = 5,
        kMinutes = 6,
    };

    explicit Stopwatch(int units = kMilliseconds, bool startNow = false);

    void Start();
    // Adds the running period to the accumulated time.
    void Stop();
    void Reset();
    bool IsRunning() const { return mStartTicks != 0; }

    // Accumulated plus running time, in the units, rounded.
    uint64_t GetElapsedTime() const;
    // Keeps the measured time; only its reading changes.
    void SetUnits(int units);
    int GetUnits() const { return mUnits; }
    // A running stopwatch restarts from now with `value` accumulated.
    void SetElapsedTime(uint64_t value);

    // The counter and its rate (ticks per second).
    static uint64_t GetTicks();
    static uint64_t GetTicksPerSecond();

private:
    uint64_t mStartTicks = 0;
    uint64_t mAccumulatedTicks = 0;
    int mUnits;
    double mFactor; // units per tick
};

} // namespace Quarro::StdC
