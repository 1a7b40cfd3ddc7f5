// The texts of a drive row that come from numbers: durations, the mean speed, and which language text
// names an erasure's status and the row button's caption.
#pragma once

#include <cstdint>
#include <string>

#include "discovery/drive_record.h"

namespace ui {

// The time left of a run whose estimate has too little data yet: shown as kTimeLeftNotKnownText.
inline constexpr std::int64_t kTimeLeftNotKnownYet = -2;
inline constexpr wchar_t kTimeLeftNotKnownText[] = L"-:--:--";

// The time-left column: a duration, "-:--:--" while the estimate waits for data, empty when none.
std::wstring FormatTimeLeft(std::int64_t secondsLeft);

// "HH:MM:SS" with two digits each; hours are not wrapped at a day (an erasure may run for days), so
// 25 hours are "25:00:00". Negative durations show as zero.
std::wstring FormatDuration(std::int64_t seconds);

// The mean speed as the speed column shows it: "12.34 MB/s".
std::wstring FormatSpeed(double megabytesPerSecond);

// The language key of the status column's text; empty for a row that was never started.
std::wstring StatusTextKey(discovery::ErasureStatus status, std::int32_t code);

// The language key of the row button's caption for that status; empty while it keeps the caption it
// was created with.
std::wstring ButtonCaptionKey(discovery::ErasureStatus status);

// The language key of a failure code's text. Codes without a text of their own give "status_failed",
// which carries the code (see SubstituteCode).
std::wstring FailureTextKey(std::int32_t code);

// `text` with its first "%d" replaced by the code. The text comes from a language file: it is never
// used as a format, so a stray "%s" in it is shown as it stands.
std::wstring SubstituteCode(const std::wstring& text, std::int32_t code);

// The status column's text, with `lookUp` answering a language key (empty for a key it lacks). A
// failure whose own key the language lacks says "status_failed" with its code, never nothing.
template <typename LookUp>
std::wstring StatusText(discovery::ErasureStatus status, std::int32_t code, LookUp lookUp) {
  const std::wstring key = StatusTextKey(status, code);
  if (key.empty()) return {};
  std::wstring text = lookUp(key);
  if (status != discovery::ErasureStatus::Failed) return text;
  if (text.empty() || key == L"status_failed") {
    const std::wstring general = lookUp(L"status_failed");
    text = general.empty() ? std::wstring(L"%d") : general;
  }
  return SubstituteCode(text, code);
}

// Which state the row's progress bar (and the taskbar button) shows for that status.
enum class BarState { Normal, Error, Paused };
BarState BarStateOf(discovery::ErasureStatus status);

}  // namespace ui
