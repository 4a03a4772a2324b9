// Platform dates: a point in time as seconds since 1970-01-01 00:00:00 UTC.
#pragma once

namespace host::foundation {

// An immutable point in time; fractions of a second are kept, negative intervals are dates
// before 1970.
class Date
{
public:
    Date() = default;

    // dateWithTimeIntervalSince1970:
    static Date WithTimeIntervalSince1970(double seconds) { return Date(seconds); }
    double GetTimeIntervalSince1970() const { return mSeconds; }

    friend bool operator==(const Date&, const Date&) = default;

private:
    explicit Date(double seconds) : mSeconds(seconds) {}

    double mSeconds = 0.0;
};

} // namespace host::foundation
