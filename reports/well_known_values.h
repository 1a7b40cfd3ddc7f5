// The five report values that an administrator configures once for every report (where the erasure
// happens, who does it, for whom): string values under the product's key, with the report product's
// key as fallback.
#pragma once

#include <string>
#include <vector>

namespace reports {

// In the order they go into a report.
inline constexpr const wchar_t* kWellKnownValueNames[] = {L"business_location", L"erasure_provider", L"business_name",
                                                          L"customer_license", L"erasure_person"};

struct NamedValue {
  std::wstring name;
  std::wstring value;
};

// The value from "Software\<company>\<product>" when it has two or more characters, else from
// "Software\<company>\Quorvel XML Reports"; empty when neither holds one.
std::wstring ReadReportValue(const std::wstring& company, const std::wstring& product, const std::wstring& name);

// Every well-known value that is set, in report order, for the company and product texts of the
// current language.
std::vector<NamedValue> ReadWellKnownValues();

}  // namespace reports
