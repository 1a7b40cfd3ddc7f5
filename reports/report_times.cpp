/*
 * Turns seconds since 1970 into local times by way of Windows file times. ToLocalTime does the
 * conversion for FormatLocalTime, FormatIsoTime and LocalEpochSeconds: it gives the calendar
 * fields together with the offset from UTC, and throws when a time cannot be converted.
 * ElapsedText works on a plain duration and needs no zone. The zone pointer is shared by all
 * threads and read anew at each conversion.
 */
#include "reports/report_times.h"

#include <atomic>
#include <ctime>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "framework/text_format.h"

namespace reports {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 (the start of file times) to 1970-01-01.
constexpr std::int64_t kEpochOffsetSeconds = 11'644'473'600;
constexpr std::size_t kFormatChars = 128;

// Null is also what SystemTimeToTzSpecificLocalTime takes for the system's current zone, so the
// normal case needs no branch.
std::atomic<const TIME_ZONE_INFORMATION*> testZone{nullptr};

struct LocalTime {
  SYSTEMTIME fields{};
  std::int64_t offsetSeconds = 0;  // local minus UTC
};

std::int64_t TicksOf(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

LocalTime ToLocalTime(std::int64_t t) {
  // Checked before the arithmetic: the sum must not be negative, and its product with the ticks
  // per second must fit a signed 64-bit number. The lowest time accepted gives tick 0.
  if (t < -kEpochOffsetSeconds || t > (INT64_MAX / kTicksPerSecond) - kEpochOffsetSeconds) {
    throw std::invalid_argument("time outside the file-time range");
  }
  const std::uint64_t ticks = static_cast<std::uint64_t>(t + kEpochOffsetSeconds) * kTicksPerSecond;
  FILETIME utcFile{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  LocalTime local;
  FILETIME localFile{};
  // The local fields go to a file time and back. The file time is needed for the offset, and the
  // way back fills in the fields again, weekday included.
  if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(testZone.load(), &utc, &local.fields) ||
      !SystemTimeToFileTime(&local.fields, &localFile) || !FileTimeToSystemTime(&localFile, &local.fields)) {
    throw std::invalid_argument("time cannot be converted to local time");
  }
  // Local 14:30 against 12:30 UTC gives 7200; zones west of UTC give a negative number.
  local.offsetSeconds = (TicksOf(localFile) - TicksOf(utcFile)) / kTicksPerSecond;
  return local;
}

// Counted from 0, as tm_yday wants it: 1 March 2024 is 59 + 1 - 1, plus 1 for the leap day, so 60.
int DayOfYear(const SYSTEMTIME& time) {
  static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int year = time.wYear;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDaysBefore[time.wMonth - 1] + time.wDay - 1 + (leap && time.wMonth > 2 ? 1 : 0);
}

std::tm BrokenDown(const SYSTEMTIME& time) {
  std::tm fields{};
  fields.tm_year = time.wYear - 1900;
  fields.tm_mon = time.wMonth - 1;
  fields.tm_mday = time.wDay;
  fields.tm_hour = time.wHour;
  fields.tm_min = time.wMinute;
  fields.tm_sec = time.wSecond;
  fields.tm_wday = time.wDayOfWeek;
  fields.tm_yday = DayOfYear(time);
  fields.tm_isdst = 0;
  return fields;
}

}  // namespace

std::wstring FormatLocalTime(std::int64_t t, const wchar_t* format) {
  const std::tm fields = BrokenDown(ToLocalTime(t).fields);
  // Room beyond the limit, so a text that does not fit is seen whatever the runtime does with it.
  wchar_t buffer[2 * kFormatChars] = {};
  const std::size_t length = std::wcsftime(buffer, 2 * kFormatChars, format, &fields);
  return length < kFormatChars ? std::wstring(buffer, length) : std::wstring();
}

std::wstring FormatIsoTime(std::int64_t t) {
  const LocalTime local = ToLocalTime(t);
  // The sign is printed separately, so the digits come from the absolute value: -12600 seconds are
  // 210 minutes and print as "-0330".
  const std::int64_t minutes = (local.offsetSeconds < 0 ? -local.offsetSeconds : local.offsetSeconds) / 60;
  return framework::FormatText(L"%04u-%02u-%02uT%02u:%02u:%02u%lc%.2d%.2d", unsigned{local.fields.wYear},
                               unsigned{local.fields.wMonth}, unsigned{local.fields.wDay}, unsigned{local.fields.wHour},
                               unsigned{local.fields.wMinute}, unsigned{local.fields.wSecond},
                               local.offsetSeconds < 0 ? L'-' : L'+', static_cast<int>(minutes / 60),
                               static_cast<int>(minutes % 60));
}

std::int64_t LocalEpochSeconds(std::int64_t t) { return t + ToLocalTime(t).offsetSeconds; }

std::wstring ElapsedText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  std::wstring hours = std::to_wstring(seconds / 3600);
  // Pads a single digit only: 5 seconds give "00:00:05", and 100 hours keep all three digits.
  if (hours.size() < 2) hours.insert(0, 1, L'0');
  return hours +
         framework::FormatText(L":%.2d:%.2d", static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
}

void SetTimeZoneForTesting(const TIME_ZONE_INFORMATION* zone) { testZone.store(zone); }

}  // namespace reports
