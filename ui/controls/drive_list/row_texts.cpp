/*
 * Turns a record's status, failure code and numbers into what its row shows. Durations and speeds
 * come out as finished text, while status and caption come out as language keys that the caller
 * still has to look up. The functions share only a constant table, so they can be called in any
 * order.
 */
#include "ui/controls/drive_list/row_texts.h"

#include "framework/text_format.h"
#include "shredding/shred_results.h"

namespace ui {
namespace {

struct FailureText {
  std::int32_t code;
  const wchar_t* key;
};

// The engine's failure codes (components/engine/TVRVelmorad.h) that the operator can act on, each with
// a text that says what went wrong.
constexpr FailureText kFailureTexts[] = {
    {-4, L"status_failed_media"},
    {-5, L"status_failed_write_error"},
    {-6, L"status_failed_write_protected"},
    {-7, L"status_failed_access_denied"},
    {-8, L"status_failed_refused_disk"},
    {-9, L"status_failed_unknown_method"},
    {-10, L"status_failed_disk_not_found"},
    {-11, L"status_failed_volume_in_use"},
    {-12, L"status_failed_internal_error"},
    {-13, L"status_failed_target_in_use"},
    // The shred worker's own: the disk at the number is not the one the operator confirmed.
    {shredding::kShredDiskChanged, shredding::kDiskChangedStatusKey},
};

}  // namespace

std::wstring FormatDuration(std::int64_t seconds) {
  // Clamped before the split, since division and remainder of a negative count would put minus
  // signs into the fields.
  if (seconds < 0) seconds = 0;
  // Minutes wrap at 60 but hours do not: 90061 seconds give 25, 1 and 1, shown as "25:01:01".
  return framework::FormatText(L"%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                               static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

std::wstring FormatSpeed(double megabytesPerSecond) { return framework::FormatText(L"%.02f MB/s", megabytesPerSecond); }

std::wstring StatusTextKey(discovery::ErasureStatus status, std::int32_t code) {
  using discovery::ErasureStatus;
  switch (status) {
    case ErasureStatus::Processing:
      return L"status_processing";
    case ErasureStatus::Aborting:
      return L"status_aborting";
    case ErasureStatus::Formatting:
      return L"status_formating";
    case ErasureStatus::Erased:
      return L"status_shredded";
    case ErasureStatus::Aborted:
      return L"status_aborted";
    case ErasureStatus::Failed:
      // The code matters for this status alone; with any other it is ignored.
      return FailureTextKey(code);
    case ErasureStatus::None:
      break;
  }
  return {};
}

std::wstring ButtonCaptionKey(discovery::ErasureStatus status) {
  using discovery::ErasureStatus;
  switch (status) {
    case ErasureStatus::Processing:
    case ErasureStatus::Aborting:
    case ErasureStatus::Formatting:
      return L"status_abort";
    // However the run ended, the button offers a new start.
    case ErasureStatus::Erased:
    case ErasureStatus::Aborted:
    case ErasureStatus::Failed:
      return L"status_start";
    case ErasureStatus::None:
      break;
  }
  return {};
}

std::wstring FailureTextKey(std::int32_t code) {
  for (const FailureText& failure : kFailureTexts) {
    if (failure.code == code) return failure.key;
  }
  return L"status_failed";
}

std::wstring SubstituteCode(const std::wstring& text, std::int32_t code) {
  const std::size_t place = text.find(L"%d");
  if (place == std::wstring::npos) return text;
  // The 2 skips the length of "%d": "Error %d" with -5 has place 6 and gives "Error -5". The
  // result is not searched again, so a second "%d" stays as text.
  return text.substr(0, place) + std::to_wstring(code) + text.substr(place + 2);
}

}  // namespace ui
