// Texts from outside that try to break a report: markup, quotes, control characters, characters XML
// forbids, lone surrogates, a very long value, look-alikes of the combined file's own lines, and path
// tricks for names. Every report made from them must be well-formed and lie in the report folder.
#pragma once

#include <string>
#include <vector>

#include "reports/tests/report_test_support.h"

namespace report_test {

struct HostileCase {
  const char* what;
  std::wstring text;
};

inline std::vector<HostileCase> HostileStrings() {
  return {
      {"markup", L"<script>alert(\"x\")</script> & <!-- --> <![CDATA[ ]]> &amp;"},
      {"quotes", L"\"'\"' `"},
      {"control characters", std::wstring(L"a\x01"
                                          L"b\x02\x1B\x7F"
                                          L"c\td\ne\rf\0g",
                                          15)},
      {"forbidden characters",
       L"x\xFFFE"
       L"y\xFFFF"
       L"z\x0B\x0C"},
      {"lone surrogates", std::wstring{L'a', wchar_t(0xD800), L'b', wchar_t(0xDFFF), wchar_t(0xDC00), wchar_t(0xD83D)}},
      {"a pair and its halves", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00), wchar_t(0xDE00), wchar_t(0xD83D)}},
      {"10,000 characters", std::wstring(10000, L'\x00E9')},
      {"the combined file's own lines", L"</report>\r\n</reports>\r\n<report id=\"1\">"},
      {"path tricks", L"..\\..\\..\\evil"},
      {"slashes and a drive", L"C:/Windows/System32/drivers/etc/hosts"},
      {"a share", L"\\\\server\\share\\x"},
      {"a device name", L"CON"},
      {"dots only", L"...."},
      {"forbidden name characters", L"a<b>c:d\"e|f?g*h"},
      {"trailing dot and blank", L"report. "},
  };
}

// The subject with `text` in every text a report takes from outside.
inline reports::ReportSubject HostileSubject(const std::wstring& text) {
  reports::ReportSubject subject = FixtureSubject();
  subject.drive.serialNumber = text;
  subject.drive.vendorId = text;
  subject.drive.productId = text;
  subject.drive.enumeratorName = text;
  subject.drive.sizeGBText = text;
  subject.drive.deviceIdentification = text;
  std::vector<reports::ExtraField> fields = subject.extraFields->fields();
  fields[0].title = text;
  fields[1].title = text;
  fields[1].key = L"Extra<&\">";
  fields[2].title = text;
  subject.extraFields = std::make_shared<const reports::ExtraFieldList>(std::move(fields));
  subject.extraFieldValues = {text, text, text};
  return subject;
}

// True when no file but folders lies directly in `folder` (a report that escaped its folder would).
inline bool HoldsOnlyFolders(const std::wstring& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder), error)) {
    if (!entry.is_directory()) return false;
  }
  return true;
}

}  // namespace report_test
