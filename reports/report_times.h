// The times a report shows: local wall-clock texts, ISO 8601 times with the offset from UTC, the
// elapsed time of an erasure. Times are seconds since 1970-01-01 UTC; local means the system's time
// zone (a test may set another one).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace reports {

// The local time of `t` formatted with wcsftime's conversions (the classic locale: English names of
// days and months, AM/PM); empty when the text needs more than 127 characters. A time that cannot be
// converted to local time throws std::invalid_argument.
std::wstring FormatLocalTime(std::int64_t t, const wchar_t* format);

// "2024-05-01T14:30:00+0200": the local time of `t` and the offset of local time from UTC at that
// instant.
std::wstring FormatIsoTime(std::int64_t t);

// The local wall-clock date and time of `t` counted as seconds since 1970-01-01 00:00:00, that is `t`
// shifted by the local offset.
std::int64_t LocalEpochSeconds(std::int64_t t);

// "HH:MM:SS" of a duration; the hours go on past 24 (25 h 3 min 4 s is "25:03:04"). A negative
// duration (the clock was set back) counts as none.
std::wstring ElapsedText(std::int64_t seconds);

// Makes every local time use `zone` instead of the system's (none restores the system's). For tests
// only; the caller keeps the structure alive while it is set.
void SetTimeZoneForTesting(const TIME_ZONE_INFORMATION* zone);

}  // namespace reports
