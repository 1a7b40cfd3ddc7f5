// The values a report is made of: the copied drive texts, the bus-type names, the location parts, the
// times in several zones, and the escaping that keeps every file well-formed.
#include <gtest/gtest.h>

#include <regex>

#include "reports/certificate_facts.h"
#include "reports/drive_values.h"
#include "reports/report_times.h"
#include "reports/tests/report_test_support.h"
#include "reports/wmi_connection.h"
#include "reports/xml_text.h"

namespace {

using report_test::FixedZone;

// Feeds fixed inputs to the functions that turn drive identities, field titles, times and raw
// texts into report values, and compares the results with literals. Many tests walk a table and
// print the failing case, so a new rule is usually a new row. Two things outlive a single call:
// the time zone override, which ZoneTest sets before any formatting and clears in TearDown, and
// the engine DLL, which the certificate test needs unloaded at its start and frees at its end.
TEST(DriveValues, CopiesTheIdentityAndTakesTheGeometryWhenNoLogicalSectorSizeIsKnown) {
  discovery::DriveIdentity drive = report_test::FixtureDrive();
  reports::DriveValues values = reports::CopyDriveValues(drive);
  EXPECT_EQ(L"AA0011223344", values.serialNumber);
  EXPECT_EQ(L"Kingmax & Sons", values.vendor);
  EXPECT_EQ(L"DataStick <Pro>", values.product);
  EXPECT_EQ(L"USBSTOR", values.busEnumerator);
  EXPECT_EQ(L"14.91", values.sizeText);
  EXPECT_EQ(L"31266816", values.sectorCountText);
  EXPECT_EQ(16008609792ull, values.capacityBytes);
  // Hexadecimal in upper case without leading zeros: the fixture's 0x0951166B loses its first 0
  // and becomes 951166B.
  EXPECT_EQ(L"951166B", values.deviceIdText);
  EXPECT_EQ(L"Port2Path0Target1Lun0", values.locationText);
  EXPECT_EQ(L"USB", values.interfaceType);
  EXPECT_EQ(L"512", values.blockSizeText) << "logical sector size 0: the geometry's bytes per sector";
  EXPECT_EQ(L"14.91 GB", values.capacityText) << "the size as the drive list shows it";
  drive.logicalSectorSize = 4096;
  EXPECT_EQ(L"4096", reports::CopyDriveValues(drive).blockSizeText);
  // A default identity still yields one digit, not an empty text.
  EXPECT_EQ(L"0", reports::CopyDriveValues(discovery::DriveIdentity{}).deviceIdText);
}

// The parties of a certificate come from fields whose titles name them, else from the well-known
// values; nothing is taken from a field of another title or from an empty one.
TEST(CertificateFacts, PartiesFromFieldTitlesThenWellKnownValues) {
  // These stand in only for organisation and location. Customer and asset number have no entry
  // here, so they stay empty unless a field title names them.
  const std::vector<reports::NamedValue> wellKnown = {{L"business_name", L"Acme Ltd"},
                                                      {L"business_location", L"Berlin"}};
  struct Case {
    const char* what;
    std::vector<std::pair<std::wstring, std::wstring>> fields;  // title, text
    reports::ReportParties expected;
  };
  const Case cases[] = {
      {"no fields: the well-known values", {}, {L"Acme Ltd", L"Berlin", L"", L""}},
      {"English titles, any case",
       {{L"ORGANIZATION", L"Beta GmbH"}, {L"Site", L"Hall 3"}, {L"customer", L"C-9"}, {L"Asset tag", L"A-1"}},
       {L"Beta GmbH", L"Hall 3", L"C-9", L"A-1"}},
      {"German titles",
       {{L"Kunde", L"K-4"}, {L"Inventarnummer", L"INV-77"}, {L"Standort", L"Halle 2"}},
       {L"Acme Ltd", L"Halle 2", L"K-4", L"INV-77"}},
      {"an empty or blank field names nothing",
       {{L"Customer", L""}, {L"Asset number", L"  "}},
       {L"Acme Ltd", L"Berlin", L"", L""}},
      {"other titles name nothing; the first naming field wins",
       {{L"Order", L"O-1"}, {L"Asset", L"first"}, {L"Asset number", L"second"}},
       {L"Acme Ltd", L"Berlin", L"", L"first"}},
  };
  for (const Case& c : cases) {
    std::vector<reports::ExtraField> fields;
    reports::ReportSubject subject;
    for (const auto& [title, text] : c.fields) {
      // The key is numbered from the size before the push, so the first is Extra0. Such neutral
      // keys leave the title as the one thing a party can be recognised by.
      fields.push_back({L"Extra" + std::to_wstring(fields.size()), title});
      // Texts are matched to fields by position, so both vectors must grow in the same pass.
      subject.extraFieldValues.push_back(text);
    }
    subject.extraFields = std::make_shared<const reports::ExtraFieldList>(std::move(fields));
    const reports::ReportParties parties = reports::PartiesOf(wellKnown, subject);
    EXPECT_EQ(c.expected.organisation, parties.organisation) << c.what;
    EXPECT_EQ(c.expected.location, parties.location) << c.what;
    EXPECT_EQ(c.expected.customer, parties.customer) << c.what;
    EXPECT_EQ(c.expected.assetNumber, parties.assetNumber) << c.what;
  }
  // This holds only while the engine DLL is absent from the process, so it must stay ahead of the
  // LoadLibraryW call.
  EXPECT_TRUE(reports::EngineVersionText().empty()) << "no engine loaded yet";
  // The engine beside the test, loaded as the shred worker loads it: its file version.
  const HMODULE engine = LoadLibraryW(L"TVRVelmorad.dll");
  ASSERT_NE(nullptr, engine);
  EXPECT_TRUE(std::regex_match(reports::EngineVersionText(), std::wregex(L"[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+")))
      << report_test::Narrow(reports::EngineVersionText());
  // Gives up this test's reference, so a repeated run in the same process can start without the
  // engine again.
  FreeLibrary(engine);
}

// Numbers without a name give an empty text, not an error: 12 follows the named 11 and is empty,
// and so is 126 although 127 has a text. 0xFFFFFFFF shows that a value far outside the table is
// tolerated too.
TEST(DriveValues, BusTypeNames) {
  const struct {
    std::uint32_t type;
    const wchar_t* name;
  } cases[] = {
      {0, L"Reserved"}, {1, L"SCSI"},     {4, L"IEEE 1394"}, {6, L"Fibre Channel"},
      {7, L"USB"},      {11, L"SATA"},    {12, L""},         {127, L"The maximum value of the storage bus type range."},
      {126, L""},       {0xFFFFFFFF, L""}};
  for (const auto& c : cases) EXPECT_EQ(c.name, reports::BusTypeName(c.type)) << c.type;
}

TEST(DriveValues, LocationParts) {
  const struct {
    const wchar_t* text;
    // Filled in the order port, path, target, lun, whatever order the labels have in the text. A
    // part that is not found stays empty, which keeps it apart from a real 0.
    reports::Location expected;
  } cases[] = {
      {L"Port2Path0Target1Lun0", {L"2", L"0", L"1", L"0"}},
      {L"Lun7 Target12 Path3 Port10", {L"10", L"3", L"12", L"7"}},  // any order
      {L"", {L"", L"", L"", L""}},
      {L"no labels here", {L"", L"", L"", L""}},
      {L"PortXPath5", {L"", L"5", L"", L""}},         // a label without digits
      {L"port2PATH3Target4", {L"", L"", L"4", L""}},  // case counts
      {L"Port1Port2", {L"1", L"", L"", L""}},         // first occurrence
  };
  for (const auto& c : cases) {
    const reports::Location got = reports::ParseLocation(c.text);
    EXPECT_EQ(c.expected.port, got.port) << report_test::Narrow(c.text);
    EXPECT_EQ(c.expected.path, got.path) << report_test::Narrow(c.text);
    EXPECT_EQ(c.expected.target, got.target) << report_test::Narrow(c.text);
    EXPECT_EQ(c.expected.lun, got.lun) << report_test::Narrow(c.text);
  }
}

// Reading stops at the first character that is no digit, and a text that starts with none counts
// as 0, so an unknown size and a size of zero look alike to the caller.
TEST(DriveValues, LeadingNumbers) {
  EXPECT_EQ(31266816u, reports::LeadingNumber(L"31266816"));
  EXPECT_EQ(12u, reports::LeadingNumber(L"12 sectors"));
  EXPECT_EQ(0u, reports::LeadingNumber(L"unknown"));
  EXPECT_EQ(0u, reports::LeadingNumber(L""));
  // Too large for 64 bits: the result sticks at the maximum and does not wrap round to a small,
  // plausible number.
  EXPECT_EQ(UINT64_MAX, reports::LeadingNumber(L"99999999999999999999999"));
  // Half the maximum times 3 is about one and a half times the range, so the product is capped as
  // well.
  EXPECT_EQ(UINT64_MAX, reports::SaturatingProduct(UINT64_MAX / 2, 3));
  EXPECT_EQ(62533632u, reports::SaturatingProduct(31266816, 2));
}

// Lends its tests a zone of their own. The override reaches beyond the fixture, so TearDown must
// clear it or later tests would format their times in the last zone used here.
class ZoneTest : public ::testing::Test {
 protected:
  // The zone is kept in a member, not a local, so that the pointer handed over stays valid until
  // TearDown withdraws it.
  void Use(LONG minutesEast) {
    zone_ = FixedZone(minutesEast);
    reports::SetTimeZoneForTesting(&zone_);
  }
  void TearDown() override { reports::SetTimeZoneForTesting(nullptr); }
  TIME_ZONE_INFORMATION zone_{};
};

TEST_F(ZoneTest, IsoTimesCarryTheOffsetOfTheirZone) {
  const std::int64_t noonUtc = 1714564800;  // 2024-05-01 12:00:00 UTC
  const struct {
    // Positive to the east, the opposite sign of the Windows Bias; FixedZone negates it. For -570
    // the offset is -09:30, so 12:00 UTC becomes 02:30 with the suffix -0930.
    LONG minutesEast;
    std::int64_t t;
    const wchar_t* iso;
  } cases[] = {
      {120, noonUtc + 1800, L"2024-05-01T14:30:00+0200"},
      {-300, noonUtc + 3600, L"2024-05-01T08:00:00-0500"},
      {0, noonUtc, L"2024-05-01T12:00:00+0000"},
      {120, 1714516200, L"2024-05-01T00:30:00+0200"},  // 22:30 UTC of the day before
      {330, noonUtc, L"2024-05-01T17:30:00+0530"},
      {-570, noonUtc, L"2024-05-01T02:30:00-0930"},
  };
  for (const auto& c : cases) {
    Use(c.minutesEast);
    EXPECT_EQ(c.iso, reports::FormatIsoTime(c.t)) << c.minutesEast;
  }
}

TEST_F(ZoneTest, LocalTextsAndLocalEpochSeconds) {
  Use(120);
  const std::int64_t t = report_test::kStartTime;  // 14:05 local
  EXPECT_EQ(L"Wednesday 01 May 2024", reports::FormatLocalTime(t, L"%A %d %B %Y"));
  EXPECT_EQ(L"02:05:00 PM", reports::FormatLocalTime(t, L"%I:%M:%S %p"));
  EXPECT_EQ(L"2024-05-01-1405", reports::FormatLocalTime(t, L"%Y-%m-%d") + reports::FormatLocalTime(t, L"-%H%M"));
  // The time is shifted by the zone's offset, here 120 * 60 = 7200 seconds, so the result reads as
  // local time when it is treated as UTC.
  EXPECT_EQ(t + 7200, reports::LocalEpochSeconds(t));
  EXPECT_EQ(L"", reports::FormatLocalTime(t, std::wstring(200, L'x').c_str())) << "too long: empty";
  Use(-300);
  EXPECT_EQ(t - 18000, reports::LocalEpochSeconds(t));
  // Some 634 years before 1970, and so before 1601, where Windows file times begin. Such a time
  // throws, while an overlong text above merely comes back empty.
  EXPECT_THROW(reports::FormatLocalTime(-20'000'000'000ll, L"%Y"), std::invalid_argument);
}

TEST_F(ZoneTest, DaylightSavingFollowsTheZonesRules) {
  TIME_ZONE_INFORMATION central{};
  central.Bias = -60;
  central.DaylightBias = -60;
  // The fields are year, month, day of week, day, hour. Year 0 makes the rule recur yearly, day of
  // week 0 is Sunday, and day 5 means the last one in the month.
  central.StandardDate = {0, 10, 0, 5, 3, 0, 0, 0};  // last Sunday of October, 03:00
  central.DaylightDate = {0, 3, 0, 5, 2, 0, 0, 0};   // last Sunday of March, 02:00
  reports::SetTimeZoneForTesting(&central);
  // Both times are 12:00 UTC. In May Bias and DaylightBias add up to -120 minutes, giving
  // 14:00+0200; in January only the -60 of Bias counts, giving 13:00+0100.
  EXPECT_EQ(L"2024-05-01T14:00:00+0200", reports::FormatIsoTime(1714564800));
  EXPECT_EQ(L"2024-01-15T13:00:00+0100", reports::FormatIsoTime(1705320000));
}

// Hours are never folded into days: 25 * 3600 + 3 * 60 + 4 seconds read 25:03:04, and the hour
// field widens to three digits at 100 hours. A negative span is shown as zero.
TEST(ElapsedTime, HoursGoOnPastADay) {
  const struct {
    std::int64_t seconds;
    const wchar_t* text;
  } cases[] = {{0, L"00:00:00"},           {59, L"00:00:59"},    {3661, L"01:01:01"},
               {86399, L"23:59:59"},       {86400, L"24:00:00"}, {25 * 3600 + 3 * 60 + 4, L"25:03:04"},
               {100 * 3600, L"100:00:00"}, {-5, L"00:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, reports::ElapsedText(c.seconds)) << c.seconds;
}

// Text and attribute differ only for tab and line feed: an XML parser turns both into blanks
// inside an attribute unless they are character references. A carriage return is a reference in
// both, since parsers would read a bare one as a line feed. Each forbidden unit becomes one
// U+FFFD.
TEST(XmlText, EscapesMarkupAndReplacesWhatXmlForbids) {
  const std::wstring lone = std::wstring(1, wchar_t(0xD800));
  const std::wstring pair = std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)};  // one emoji
  const struct {
    // The row with a NUL passes its length, 3 + 1 + 4 + 1 = 9, because the literal alone would end
    // at the NUL. Some expected texts are split after \xFFFD because a following b would be read
    // as another hex digit.
    std::wstring in;
    std::wstring text;
    std::wstring attribute;
  } cases[] = {
      {L"a&b<c>d\"e'f", L"a&amp;b&lt;c&gt;d&quot;e'f", L"a&amp;b&lt;c&gt;d&quot;e'f"},
      {L"tab\there", L"tab\there", L"tab&#9;here"},
      {L"line\nfeed", L"line\nfeed", L"line&#10;feed"},
      {L"carriage\rreturn", L"carriage&#13;return", L"carriage&#13;return"},
      {std::wstring(L"nul\0bell\x07", 9),
       L"nul\xFFFD"
       L"bell\xFFFD",
       L"nul\xFFFD"
       L"bell\xFFFD"},
      {L"\x0B\x0C\x1F", L"\xFFFD\xFFFD\xFFFD", L"\xFFFD\xFFFD\xFFFD"},
      {L"x\xFFFEy\xFFFFz", L"x\xFFFDy\xFFFDz", L"x\xFFFDy\xFFFDz"},
      {L"a" + lone + L"b",
       L"a\xFFFD"
       L"b",
       L"a\xFFFD"
       L"b"},
      {std::wstring(1, wchar_t(0xDC00)) + pair, L"\xFFFD" + pair, L"\xFFFD" + pair},
      {pair + lone, pair + L"\xFFFD", pair + L"\xFFFD"},
      {L"M\x00FCller \x20AC", L"M\x00FCller \x20AC", L"M\x00FCller \x20AC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, reports::EscapeXmlText(c.in)) << report_test::Narrow(c.in);
    EXPECT_EQ(c.attribute, reports::EscapeXmlAttribute(c.in)) << report_test::Narrow(c.in);
  }
}

TEST(XmlText, Utf8MatchesTheSystemsAndReplacesLoneSurrogates) {
  // Covers each UTF-8 length: A takes one byte, U+00FC two, U+20AC three and the surrogate pair
  // four, so with the z the text has 11 bytes.
  const std::wstring text = L"A\x00FC\x20AC\xD83D\xDE00z";
  EXPECT_EQ(report_test::Utf8(text), reports::ToUtf8(text));
  EXPECT_EQ(
      "a\xEF\xBF\xBD"
      "b",
      reports::ToUtf8(std::wstring{L'a', wchar_t(0xDBFF), L'b'}));
  // EF BF BD is U+FFFD. The case above has a high surrogate without its partner, this one a low
  // surrogate on its own.
  EXPECT_EQ("\xEF\xBF\xBD", reports::ToUtf8(std::wstring(1, wchar_t(0xDFFF))));
}

// The text is cut at the first bar and then trimmed, which removes the blank before the bar in the
// first case. A bar at the very start leaves nothing.
TEST(OperatingSystemName, KeepsThePartBeforeTheFirstBar) {
  EXPECT_EQ(L"Microsoft Windows 10 Pro", reports::ShortOperatingSystemName(
                                             L"Microsoft Windows 10 Pro |C:\\WINDOWS|\\Device\\Harddisk0\\Partition4"));
  EXPECT_EQ(L"Plain name", reports::ShortOperatingSystemName(L"  Plain name  "));
  EXPECT_EQ(L"", reports::ShortOperatingSystemName(L"|C:\\WINDOWS"));
  EXPECT_EQ(L"", reports::ShortOperatingSystemName(L""));
}

}  // namespace
