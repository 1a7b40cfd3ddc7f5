/*
 * Reads the configured report values from the registry. ReadWellKnownValues takes the company and
 * product texts from the language manager and calls ReadReportValue for each name, leaving out
 * values that come back empty.
 */
#include "reports/well_known_values.h"

#include "localisation/language_manager.h"
#include "reports/extra_field_list.h"
#include "settings/registry.h"

namespace reports {

std::wstring ReadReportValue(const std::wstring& company, const std::wstring& product, const std::wstring& name) {
  std::wstring value;
  if (settings::ReadRegistryString(value, L"Software\\" + company + L"\\" + product, name, true) && value.size() >= 2) {
    return value;
  }
  // The first read may have left one character behind. The fallback has no minimum length, so a
  // single "A" counts here.
  value.clear();
  if (!settings::ReadRegistryString(value, ReportProductKey(company), name, true)) value.clear();
  return value;
}

std::vector<NamedValue> ReadWellKnownValues() {
  std::vector<NamedValue> values;
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  if (!languages) return values;
  const std::wstring company = languages->GetText(L"company_ntv");
  const std::wstring product = languages->GetText(L"product_name");
  for (const wchar_t* name : kWellKnownValueNames) {
    std::wstring value = ReadReportValue(company, product, name);
    if (!value.empty()) values.push_back({name, std::move(value)});
  }
  return values;
}

}  // namespace reports
