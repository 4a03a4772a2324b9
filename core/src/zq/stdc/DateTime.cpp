// Calendar arithmetic over a day count from 0001-01-01, strftime-style formatting and tick-based stopwatches.
#include "zq/stdc/DateTime.h"

#include "zq/stdc/Printf.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/time.h>

namespace Quarro::StdC {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosecondsPerSecond = 1000000000;

constexpr int kCumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

template <class T>
T FloorDivWide(T a, T b)
{
    const T q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    return FloorDivWide<int64_t>(a, b);
}

int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

bool IsLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Day number of the last day of year - 1 (day 0 for year 1). Floor division keeps year 0
// (a leap year) at 366 days, so day 0 reads as 0000-12-31.
// Wide, so years far outside the calendar saturate instead of overflowing.
__int128 DaysBeforeYear(int64_t year)
{
    const __int128 y = static_cast<__int128>(year) - 1;
    return y * 365 + FloorDivWide<__int128>(y, 4) - FloorDivWide<__int128>(y, 100) + FloorDivWide<__int128>(y, 400);
}

struct CalendarDate
{
    int64_t mYear;
    int mMonth;     // 1-12
    int mDay;       // 1-31
    int mDayOfYear; // 1-366
};

CalendarDate DateOfDay(int64_t day)
{
    // 146097 days per 400 years; the estimate is off by at most one either way.
    int64_t year = FloorDiv((day - 1) * 400, 146097) + 1;
    while (DaysBeforeYear(year) >= day) {
        --year;
    }
    while (DaysBeforeYear(year + 1) < day) {
        ++year;
    }
    CalendarDate date;
    date.mYear = year;
    date.mDayOfYear = static_cast<int>(day - static_cast<int64_t>(DaysBeforeYear(year)));
    const int* cumulative = kCumulativeDays[IsLeapYear(year)];
    int month = 1;
    while (month < 12 && cumulative[month] < date.mDayOfYear) {
        ++month;
    }
    date.mMonth = month;
    date.mDay = date.mDayOfYear - cumulative[month - 1];
    return date;
}

int64_t Saturate(__int128 value)
{
    return value > INT64_MAX ? INT64_MAX : value < INT64_MIN ? INT64_MIN : static_cast<int64_t>(value);
}

// The monotonic clock counts nanoseconds: a timebase of 1/1, fixed before any thread runs.
constexpr uint64_t kTicksPerSecond = 1000000000ull;

double FactorFor(int units)
{
    const double rate = static_cast<double>(kTicksPerSecond);
    switch (units) {
    case Stopwatch::kNanoseconds:
        return 1e9 / rate;
    case Stopwatch::kMicroseconds:
        return 1e6 / rate;
    case Stopwatch::kMilliseconds:
        return 1e3 / rate;
    case Stopwatch::kSeconds:
        return 1.0 / rate;
    case Stopwatch::kMinutes:
        return (1.0 / 60.0) / rate;
    default:
        return 1.0;
    }
}

const StrftimeNames kDefaultNames = {
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    "AM",
    "PM",
    "%a %b %d %H:%M:%S %Y",
    "%m/%d/%y",
    "%H:%M:%S",
    "%I:%M:%S %p",
};

// Minutes west of UTC of the device's time zone, now.
long MinutesWest()
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return -local.tm_gmtoff / 60;
}

class StrftimeWriter
{
public:
    StrftimeWriter(char* output, size_t capacity, const StrftimeNames& names)
        : mpOutput(output), mCapacity(capacity), mNames(names)
    {}

    // False when a name index is out of range.
    bool Format(const char* format, const BrokenDownTime& t, bool inheritedNoPad);
    // Bytes written, or 0 when anything was dropped.
    size_t Finish()
    {
        if (mOverflow || mCapacity == 0) {
            return 0;
        }
        mpOutput[mLength] = '\0';
        return mLength;
    }

private:
    void Put(const char* text, size_t length)
    {
        // One byte stays free for the terminator.
        if (mOverflow || length >= mCapacity - std::min(mCapacity, mLength)) {
            mOverflow = true;
            return;
        }
        std::memcpy(mpOutput + mLength, text, length);
        mLength += length;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void PutChar(char c) { Put(&c, 1); }
    // `digits` wide, padded with `pad`; `noPad` drops the padding and leading zeros.
    void PutNumber(int64_t value, int digits, char pad, bool noPad)
    {
        char text[32];
        int length = pad == '0' ? Snprintf(text, sizeof text, "%0*lld", digits, static_cast<long long>(value))
                                : Snprintf(text, sizeof text, "%*lld", digits, static_cast<long long>(value));
        const char* p = text;
        if (noPad) {
            while (length > 1 && (*p == ' ' || *p == '0')) {
                ++p;
                --length;
            }
        }
        Put(p, static_cast<size_t>(length));
    }
    bool PutName(const char* const* table, int count, int index)
    {
        if (index < 0 || index >= count || !table[index]) {
            return false;
        }
        Put(table[index]);
        return true;
    }

    char* mpOutput;
    size_t mCapacity;
    size_t mLength = 0;
    bool mOverflow = false;
    const StrftimeNames& mNames;
};

bool StrftimeWriter::Format(const char* format, const BrokenDownTime& t, bool inheritedNoPad)
{
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            PutChar(*p);
            continue;
        }
        ++p;
        if (*p == '\0') {
            PutChar('%');
            break;
        }
        bool noPad = inheritedNoPad;
        if (*p == '#' || *p == 'E' || *p == 'O') {
            noPad = noPad || *p == '#';
            ++p;
            if (*p == '\0') {
                PutChar('%');
                break;
            }
        }
        const char c = *p;
        const int64_t year = static_cast<int64_t>(t.mYear) + 1900;
        const int daysSinceMonday = (t.mDayOfWeek + 6) % 7;
        const int64_t mondayDay = t.mDayOfYear - daysSinceMonday; // D of %W and %V
        bool ok = true;
        switch (c) {
        case 'a':
            ok = PutName(mNames.mWeekdayAbbreviations, 7, t.mDayOfWeek);
            break;
        case 'A':
            ok = PutName(mNames.mWeekdays, 7, t.mDayOfWeek);
            break;
        case 'b':
        case 'h':
            ok = PutName(mNames.mMonthAbbreviations, 12, t.mMonth);
            break;
        case 'B':
            ok = PutName(mNames.mMonths, 12, t.mMonth);
            break;
        case 'c':
            ok = Format(mNames.mDateTimeFormat, t, noPad);
            break;
        case 'x':
            ok = Format(mNames.mDateFormat, t, noPad);
            break;
        case 'X':
            ok = Format(mNames.mTimeFormat, t, noPad);
            break;
        case 'r':
            ok = Format(mNames.mTime12HourFormat, t, false);
            break;
        case 'C':
            PutNumber(year / 100, 2, '0', noPad);
            break;
        case 'd':
            PutNumber(t.mDayOfMonth, 2, '0', noPad);
            break;
        case 'e':
            PutNumber(t.mDayOfMonth, 2, ' ', noPad);
            break;
        case 'D':
            ok = Format("%m/%d/%y", t, false);
            break;
        case 'F':
            ok = Format("%Y-%m-%d", t, false);
            break;
        case 'R':
            ok = Format("%H:%M", t, false);
            break;
        case 'T':
            ok = Format("%H:%M:%S", t, false);
            break;
        case 'G':
        case 'g':
            break;
        case 'H':
            PutNumber(t.mHour, 2, '0', noPad);
            break;
        case 'I':
            PutNumber(t.mHour % 12 == 0 ? 12 : t.mHour % 12, 2, '0', noPad);
            break;
        case 'j':
            PutNumber(t.mDayOfYear + 1, 3, '0', noPad);
            break;
        case 'm':
            PutNumber(t.mMonth + 1, 2, '0', noPad);
            break;
        case 'M':
            PutNumber(t.mMinute, 2, '0', noPad);
            break;
        case 'S':
            PutNumber(t.mSecond, 2, '0', noPad);
            break;
        case 'n':
            PutChar('\n');
            break;
        case 't':
            PutChar('\t');
            break;
        case 'p':
            Put(t.mHour < 12 ? mNames.mAm : mNames.mPm);
            break;
        case 'u':
            PutNumber(t.mDayOfWeek == 0 ? 7 : t.mDayOfWeek, 1, '0', noPad);
            break;
        case 'w':
            PutNumber(t.mDayOfWeek, 1, '0', noPad);
            break;
        case 'U':
            PutNumber((t.mDayOfYear - t.mDayOfWeek + 7) / 7, 2, '0', noPad);
            break;
        case 'W':
            PutNumber((mondayDay + 7) / 7, 2, '0', noPad);
            break;
        case 'V': {
            const int64_t week = (mondayDay + 7) / 7;
            const int64_t value = (mondayDay + 7) % 7 < 4 ? (mondayDay >= 0 ? week : 53) : week + 1;
            PutNumber(value, 2, '0', noPad);
            break;
        }
        case 'y':
            PutNumber(FloorMod(year, 100), 2, '0', noPad);
            break;
        case 'Y':
            PutNumber(year, 4, '0', noPad);
            break;
        case 'z': {
            const long east = -MinutesWest();
            const long magnitude = east < 0 ? -east : east;
            PutChar(east < 0 ? '-' : '+');
            PutNumber(magnitude / 60 * 100 + magnitude % 60, 4, '0', false);
            break;
        }
        case 'Z': {
            char text[32];
            const int length = Snprintf(text, sizeof text, "+%6d", static_cast<int>(-MinutesWest() * 60));
            Put(text, static_cast<size_t>(length));
            break;
        }
        default:
            // "%%", characters outside the letters and unknown letters stand for themselves.
            PutChar(c);
            break;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

} // namespace

DateTime::DateTime(int64_t seconds, uint32_t nanoseconds)
    : mSeconds(std::max<int64_t>(0, FloorDiv(nanoseconds, kNanosecondsPerSecond) + seconds)),
      mNanoseconds(static_cast<uint32_t>(nanoseconds % kNanosecondsPerSecond))
{}

void DateTime::Set(int year, int month, int day, int hour, int minute, int second, int nanosecond)
{
    const auto keep = [this](int value, bool kept, int code) {
        return kept ? GetParameter(code) : static_cast<int64_t>(value);
    };
    SetParts(keep(year, year == 0 || year == -1, kDateTimeYear), keep(month, month == 0 || month == -1, kDateTimeMonth),
             keep(day, day == 0 || day == -1, kDateTimeDayOfMonth), keep(hour, hour == -1, kDateTimeHour),
             keep(minute, minute == -1, kDateTimeMinute), keep(second, second == -1, kDateTimeSecond),
             keep(nanosecond, nanosecond == -1, kDateTimeNanosecond));
}

void DateTime::SetParts(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                        int64_t nanosecond)
{
    // Months outside 1-12, below as well as above, move the year: the day table must never
    // be indexed out of range.
    const int64_t monthIndex = month - 1;
    year += FloorDiv(monthIndex, 12);
    month = FloorMod(monthIndex, 12) + 1;

    __int128 days = DaysBeforeYear(year);
    days += kCumulativeDays[IsLeapYear(year)][month - 1] + static_cast<__int128>(day);
    __int128 seconds = days * kSecondsPerDay + static_cast<__int128>(hour) * 3600 + static_cast<__int128>(minute) * 60 +
                       second + FloorDiv(nanosecond, kNanosecondsPerSecond);
    mSeconds = std::max<int64_t>(0, Saturate(seconds));
    mNanoseconds = static_cast<uint32_t>(FloorMod(nanosecond, kNanosecondsPerSecond));
}

int64_t DateTime::GetParameter(int code) const
{
    const int64_t day = FloorDiv(mSeconds, kSecondsPerDay);
    const int64_t secondOfDay = mSeconds - day * kSecondsPerDay;
    switch (code) {
    case kDateTimeYear:
        return DateOfDay(day).mYear;
    case kDateTimeMonth:
        return DateOfDay(day).mMonth;
    case kDateTimeWeekOfYear:
        return (DateOfDay(day).mDayOfYear - 1) / 7 + 1;
    case kDateTimeWeekOfMonth:
        return (DateOfDay(day).mDay - 1) / 7 + 1;
    case kDateTimeDayOfYear:
        return DateOfDay(day).mDayOfYear;
    case kDateTimeDayOfMonth:
        return DateOfDay(day).mDay;
    case kDateTimeDayOfWeek:
        return FloorMod(day, 7) + 1;
    case kDateTimeHour:
        return secondOfDay / 3600;
    case kDateTimeMinute:
        return secondOfDay / 60 % 60;
    case kDateTimeSecond:
        return secondOfDay % 60;
    case kDateTimeNanosecond:
        return mNanoseconds;
    default:
        return 0;
    }
}

void DateTime::AddTime(int code, int64_t amount)
{
    const CalendarDate date = DateOfDay(FloorDiv(mSeconds, kSecondsPerDay));
    const int64_t hour = GetParameter(kDateTimeHour);
    const int64_t minute = GetParameter(kDateTimeMinute);
    const int64_t second = GetParameter(kDateTimeSecond);
    int64_t step = 0;
    switch (code) {
    case kDateTimeYear:
        SetParts(Saturate(static_cast<__int128>(date.mYear) + amount), date.mMonth, date.mDay, hour, minute, second,
                 mNanoseconds);
        return;
    case kDateTimeMonth: {
        // Whole years first, then the remainder (with the sign of the amount) wraps the month.
        int64_t month = date.mMonth + amount % 12;
        int64_t year = date.mYear + amount / 12;
        if (month > 12) {
            ++year;
            month -= 12;
        } else if (month <= 0) {
            --year;
            month += 12;
        }
        SetParts(year, month, date.mDay, hour, minute, second, mNanoseconds);
        return;
    }
    case kDateTimeWeekOfYear:
    case kDateTimeWeekOfMonth:
        step = 7 * kSecondsPerDay;
        break;
    case kDateTimeDayOfYear:
    case kDateTimeDayOfMonth:
    case kDateTimeDayOfWeek:
        step = kSecondsPerDay;
        break;
    case kDateTimeHour:
        step = 3600;
        break;
    case kDateTimeMinute:
        step = 60;
        break;
    case kDateTimeSecond:
        step = 1;
        break;
    case kDateTimeNanosecond: {
        // Negative amounts borrow whole seconds, so the nanoseconds stay within 0-999999999.
        const __int128 total = static_cast<__int128>(mNanoseconds) + amount;
        const __int128 carry = total >= 0 ? total / kNanosecondsPerSecond : -((-total - 1) / kNanosecondsPerSecond) - 1;
        mSeconds = std::max<int64_t>(0, Saturate(static_cast<__int128>(mSeconds) + carry));
        mNanoseconds = static_cast<uint32_t>(total - carry * kNanosecondsPerSecond);
        return;
    }
    default:
        return;
    }
    mSeconds = std::max<int64_t>(0, Saturate(static_cast<__int128>(mSeconds) + static_cast<__int128>(amount) * step));
}

void DateTime::SetFromCurrentTime(int timeZone, bool withFraction)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm parts;
    if (timeZone == kTimeZoneUTC) {
        gmtime_r(&now.tv_sec, &parts);
    } else {
        localtime_r(&now.tv_sec, &parts);
    }
    SetParts(parts.tm_year + 1900ll, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
             withFraction ? static_cast<int64_t>(now.tv_usec) * 1000 : 0);
}

int DateTime::Compare(const DateTime& other, bool compareDate, bool compareTime) const
{
    const auto sign = [](int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    if (compareDate && !compareTime) {
        return sign(FloorDiv(mSeconds, kSecondsPerDay), FloorDiv(other.mSeconds, kSecondsPerDay));
    }
    if (compareTime && !compareDate) {
        const int result = sign(FloorMod(mSeconds, kSecondsPerDay), FloorMod(other.mSeconds, kSecondsPerDay));
        return result ? result : sign(mNanoseconds, other.mNanoseconds);
    }
    const int result = sign(mSeconds, other.mSeconds);
    return result ? result : sign(mNanoseconds, other.mNanoseconds);
}

void DateTime::ToBrokenDownTime(BrokenDownTime& out) const
{
    const int64_t day = FloorDiv(mSeconds, kSecondsPerDay);
    const CalendarDate date = DateOfDay(day);
    out.mSecond = static_cast<int>(GetParameter(kDateTimeSecond));
    out.mMinute = static_cast<int>(GetParameter(kDateTimeMinute));
    out.mHour = static_cast<int>(GetParameter(kDateTimeHour));
    out.mDayOfMonth = date.mDay;
    out.mMonth = date.mMonth - 1;
    out.mYear = static_cast<int>(date.mYear - 1900);
    out.mDayOfWeek = static_cast<int>(FloorMod(day, 7));
    out.mDayOfYear = date.mDayOfYear - 1;
    out.mIsDaylightSaving = 0;
}

int64_t GetCurrentDateTimeParameter(int code, int timeZone)
{
    DateTime now;
    now.SetFromCurrentTime(timeZone, true);
    return now.GetParameter(code);
}

int64_t GetTimeZoneBias()
{
    return -60 * static_cast<int64_t>(MinutesWest());
}

uint64_t GetTimeNanoseconds()
{
    static std::once_flag once;
    static uint64_t base = 0;
    static Stopwatch* stopwatch = nullptr;
    std::call_once(once, [] {
        struct timeval now;
        gettimeofday(&now, nullptr);
        base = static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_usec) * 1000ull;
        stopwatch = new Stopwatch(Stopwatch::kNanoseconds, true);
    });
    return base + stopwatch->GetElapsedTime();
}

const StrftimeNames& StrftimeNames::GetDefault()
{
    return kDefaultNames;
}

size_t Strftime(char* output, size_t capacity, const char* format, const BrokenDownTime& time,
                const StrftimeNames* names)
{
    if (!output || !format) {
        return 0;
    }
    StrftimeWriter writer(output, capacity, names ? *names : kDefaultNames);
    if (!writer.Format(format, time, false)) {
        if (capacity) {
            output[0] = '\0';
        }
        return 0;
    }
    return writer.Finish();
}

Stopwatch::Stopwatch(int units, bool startNow) : mUnits(units), mFactor(FactorFor(units))
{
    if (startNow) {
        Start();
    }
}

uint64_t Stopwatch::GetTicks()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Offset by one so a running stopwatch never has a start of 0 (0 means stopped).
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec) + 1;
}

uint64_t Stopwatch::GetTicksPerSecond()
{
    return kTicksPerSecond;
}

void Stopwatch::Start()
{
    if (!IsRunning()) {
        mStartTicks = GetTicks();
    }
}

void Stopwatch::Stop()
{
    if (IsRunning()) {
        mAccumulatedTicks += GetTicks() - mStartTicks;
        mStartTicks = 0;
    }
}

void Stopwatch::Reset()
{
    mStartTicks = 0;
    mAccumulatedTicks = 0;
}

uint64_t Stopwatch::GetElapsedTime() const
{
    uint64_t ticks = mAccumulatedTicks;
    if (IsRunning()) {
        ticks += GetTicks() - mStartTicks;
    }
    return static_cast<uint64_t>(static_cast<double>(ticks) * mFactor + 0.4999987);
}

void Stopwatch::SetUnits(int units)
{
    mUnits = units;
    mFactor = FactorFor(units);
}

void Stopwatch::SetElapsedTime(uint64_t value)
{
    if (IsRunning()) {
        mStartTicks = GetTicks();
    }
    mAccumulatedTicks = static_cast<uint64_t>(static_cast<double>(value) / mFactor + 0.4999987);
}

} // namespace Quarro::StdC
