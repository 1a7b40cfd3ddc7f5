// The drive row's number texts and the language keys of statuses and captions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/controls/drive_list/row_texts.h"

namespace {

using discovery::ErasureStatus;

TEST(RowTextsTest, DurationsAreHoursMinutesSecondsAndHoursAreNotWrappedAtADay) {
  struct Case {
    std::int64_t seconds;
    const wchar_t* text;
  };
  // The cases sit on both sides of the minute, hour and day limits. 263529 seconds are 73 hours
  // (262800), then 729 seconds, which are 12 minutes and 9 seconds. The last case shows that a
  // negative duration is raised to zero before it is split.
  const std::vector<Case> cases = {
      {0, L"00:00:00"},     {59, L"00:00:59"},    {60, L"00:01:00"},     {3599, L"00:59:59"},    {86399, L"23:59:59"},
      {86400, L"24:00:00"}, {90000, L"25:00:00"}, {263529, L"73:12:09"}, {360000, L"100:00:00"}, {-5, L"00:00:00"},
  };
  // The wide text is compared with a std::wstring, so the characters count and not the pointers.
  for (const Case& c : cases) EXPECT_EQ(c.text, ui::FormatDuration(c.seconds)) << c.seconds;
}

TEST(RowTextsTest, SpeedHasTwoDecimals) {
  EXPECT_EQ(L"0.00 MB/s", ui::FormatSpeed(0.0));
  EXPECT_EQ(L"18.40 MB/s", ui::FormatSpeed(18.4));
  // Shows rounding, not cutting off: the double nearest to 0.005 lies slightly above it, so two
  // decimals give 0.01.
  EXPECT_EQ(L"0.01 MB/s", ui::FormatSpeed(0.005));
}

TEST(RowTextsTest, StatusAndCaptionKeys) {
  struct Case {
    ErasureStatus status;
    std::int32_t code;
    const wchar_t* statusKey;
    const wchar_t* captionKey;
  };
  // The code matters only for Erased and Failed: Formatting with 300 and Aborted with -3 get the
  // key of their status alone. For Erased, 401 picks the format failure text while 200 and 400
  // share the plain one. Codes -1, -14 and -42 have no key of their own and end at
  // "status_failed".
  const std::vector<Case> cases = {
      {ErasureStatus::None, 0, L"", L""},
      {ErasureStatus::Processing, 0, L"status_processing", L"status_abort"},
      {ErasureStatus::Aborting, 0, L"status_aborting", L"status_abort"},
      {ErasureStatus::Formatting, 300, L"status_formating", L"status_abort"},
      {ErasureStatus::Erased, 200, L"status_shredded", L"status_start"},
      {ErasureStatus::Erased, 400, L"status_shredded", L"status_start"},
      {ErasureStatus::Erased, 401, L"status_shredded_format_failed", L"status_start"},
      {ErasureStatus::Failed, 500, L"status_report_missing", L"status_start"},
      {ErasureStatus::Aborted, -3, L"status_aborted", L"status_start"},
      {ErasureStatus::Failed, -4, L"status_failed_media", L"status_start"},
      {ErasureStatus::Failed, -5, L"status_failed_write_error", L"status_start"},
      {ErasureStatus::Failed, -6, L"status_failed_write_protected", L"status_start"},
      {ErasureStatus::Failed, -7, L"status_failed_access_denied", L"status_start"},
      {ErasureStatus::Failed, -8, L"status_failed_refused_disk", L"status_start"},
      {ErasureStatus::Failed, -9, L"status_failed_unknown_method", L"status_start"},
      {ErasureStatus::Failed, -10, L"status_failed_disk_not_found", L"status_start"},
      {ErasureStatus::Failed, -11, L"status_failed_volume_in_use", L"status_start"},
      {ErasureStatus::Failed, -12, L"status_failed_internal_error", L"status_start"},
      {ErasureStatus::Failed, -100, L"status_failed_disk_changed", L"status_start"},
      {ErasureStatus::Failed, -1, L"status_failed", L"status_start"},
      {ErasureStatus::Failed, -13, L"status_failed_target_in_use", L"status_start"},
      {ErasureStatus::Failed, -14, L"status_failed", L"status_start"},
      {ErasureStatus::Failed, -42, L"status_failed", L"status_start"},
  };
  for (const Case& c : cases) {
    // Adds the code to the message of either check below, which would otherwise not tell which
    // case failed.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.statusKey, ui::StatusTextKey(c.status, c.code));
    EXPECT_EQ(c.captionKey, ui::ButtonCaptionKey(c.status));
  }
}

TEST(RowTextsTest, TheCodeGoesIntoTheTextWithoutTheTextBeingAFormat) {
  EXPECT_EQ(L"Failed (-42)", ui::SubstituteCode(L"Failed (%d)", -42));
  // A text without a place for the code comes back unchanged; the code is not appended.
  EXPECT_EQ(L"Failed", ui::SubstituteCode(L"Failed", -42));
  // A language file's stray conversion is shown as it stands, never read as an argument.
  EXPECT_EQ(L"%s %n -1 %d", ui::SubstituteCode(L"%s %n %d %d", -1));
}

// A pack made to the standard key table has no texts for the newer codes: the status cell says
// "status_failed" with the code instead of going blank.
TEST(RowTextsTest, AFailureWhoseTextTheLanguageLacksShowsTheGeneralTextWithItsCode) {
  // Answers three keys and gives an empty text for the rest, which is how StatusText learns that a
  // text is lacking.
  auto standardPack = [](const std::wstring& key) -> std::wstring {
    if (key == L"status_failed") return L"Failed (%d)";
    if (key == L"status_failed_media") return L"Failed: media";
    if (key == L"status_aborted") return L"Aborted";
    return {};
  };
  EXPECT_EQ(L"Failed: media", ui::StatusText(ErasureStatus::Failed, -4, standardPack));
  // -42 maps straight to "status_failed"; the others have keys that this pack lacks and reach the
  // same text by the fallback. 500 shows that the fallback also serves a positive code, whose key
  // is "status_report_missing".
  for (std::int32_t code : {-6, -7, -8, -9, -10, -11, -12, -13, -100, -42, 500}) {
    EXPECT_EQ(L"Failed (" + std::to_wstring(code) + L")", ui::StatusText(ErasureStatus::Failed, code, standardPack))
        << code;
  }
  // A status other than Failed returns its text as looked up, with no code put in.
  EXPECT_EQ(L"Aborted", ui::StatusText(ErasureStatus::Aborted, -3, standardPack));
  auto emptyPack = [](const std::wstring&) { return std::wstring(); };
  // With even the general text lacking, StatusText falls back to a bare "%d", which becomes "-7".
  EXPECT_EQ(L"-7", ui::StatusText(ErasureStatus::Failed, -7, emptyPack)) << "at least the code";
  // None has an empty key, so StatusText returns before it asks the pack.
  EXPECT_EQ(L"", ui::StatusText(ErasureStatus::None, 0, standardPack));
}

TEST(RowTextsTest, TimeLeftIsADurationDashesWhileUnknownOrNothing) {
  EXPECT_EQ(L"00:03:12", ui::FormatTimeLeft(192));
  EXPECT_EQ(L"-:--:--", ui::FormatTimeLeft(ui::kTimeLeftNotKnownYet));
  // -1 means no estimate to show, unlike the marker -2 above, so the cell stays empty.
  EXPECT_EQ(L"", ui::FormatTimeLeft(-1));
}

}  // namespace
