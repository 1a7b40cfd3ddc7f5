/*
 * Turns a record's numbers, status and result code into cell texts, language keys and a bar state.
 * The functions keep no state and look up no language text themselves: they return keys, which
 * StatusText in the header resolves through its caller's lookup. Naming and substituting failure
 * codes is left to the reports code, so a row and a report agree.
 */
#include "ui/controls/drive_list/row_texts.h"

#include "framework/text_format.h"
#include "reports/erasure_figures.h"
#include "shredding/shred_results.h"

namespace ui {

std::wstring FormatTimeLeft(std::int64_t secondsLeft) {
  // Must come before the sign test: the marker is -2, which would otherwise give an empty text
  // like -1.
  if (secondsLeft == kTimeLeftNotKnownYet) return kTimeLeftNotKnownText;
  return secondsLeft >= 0 ? FormatDuration(secondsLeft) : std::wstring();
}

std::wstring FormatDuration(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // Hours take no modulo, and %02 is only a minimum width: 360000 seconds give "100:00:00".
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
      return code == shredding::kStatusFormatFailed ? L"status_shredded_format_failed" : L"status_shredded";
    case ErasureStatus::Aborted:
      return L"status_aborted";
    case ErasureStatus::Failed:
      // Caught here because FailureTextKey gives every code from zero up the general
      // "status_failed".
      return code == shredding::kStatusReportMissing ? L"status_report_missing" : FailureTextKey(code);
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
    case ErasureStatus::Erased:
    case ErasureStatus::Aborted:
    case ErasureStatus::Failed:
      return L"status_start";
    case ErasureStatus::None:
      break;
  }
  // An empty key tells the caller to leave the button's caption as it is.
  return {};
}

std::wstring FailureTextKey(std::int32_t code) {
  // The reports name a result by the same texts.
  return code < 0 ? reports::ResultTextKey(code) : std::wstring(L"status_failed");
}

std::wstring SubstituteCode(const std::wstring& text, std::int32_t code) { return reports::SubstituteCode(text, code); }

BarState BarStateOf(discovery::ErasureStatus status) {
  switch (status) {
    case discovery::ErasureStatus::Failed:
      return BarState::Error;
    case discovery::ErasureStatus::Aborted:
      return BarState::Paused;
    default:
      // Running, erased and never started rows all share the normal bar.
      break;
  }
  return BarState::Normal;
}

}  // namespace ui
