/*
 * Works out the parties a report names and the version of the loaded engine library. PartiesOf
 * matches the titles of the extra fields against fixed word lists first; only then do organisation
 * and location, when still empty, fall back to a well-known value, while customer and asset number
 * have no fallback. EngineVersionText goes from the loaded module to its file and that file's
 * version resource, and gives an empty text when a step fails.
 */
#include "reports/certificate_facts.h"

#include <windows.h>

#include <iterator>

#include "reports/text_compare.h"
#include "settings/system_utilities.h"

namespace reports {
namespace {

constexpr const wchar_t* kOrganisationTitles[] = {L"organisation", L"organization", L"company", L"firma",
                                                  L"unternehmen"};
constexpr const wchar_t* kLocationTitles[] = {L"location", L"site", L"standort", L"ort"};
constexpr const wchar_t* kCustomerTitles[] = {L"customer", L"client", L"kunde", L"auftraggeber"};
constexpr const wchar_t* kAssetTitles[] = {L"asset number",   L"asset no.",        L"asset tag",
                                           L"asset",          L"inventory number", L"property number",
                                           L"inventarnummer", L"anlagennummer"};

// The whole title must match: "SITE" is found as "site", but "site name" is not.
template <std::size_t N>
bool TitleIsOneOf(const std::wstring& title, const wchar_t* const (&titles)[N]) {
  for (const wchar_t* candidate : titles) {
    if (EqualsIgnoringCase(title, candidate)) return true;
  }
  return false;
}

std::wstring WellKnown(const std::vector<NamedValue>& wellKnown, const wchar_t* name) {
  for (const NamedValue& value : wellKnown) {
    if (value.name == name) return value.value;
  }
  return {};
}

}  // namespace

ReportParties PartiesOf(const std::vector<NamedValue>& wellKnown, const ReportSubject& subject) {
  ReportParties parties;
  if (subject.extraFields) {
    const std::vector<ExtraField>& fields = subject.extraFields->fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::wstring value = FieldValue(subject, i);
      // Skipped before a slot is chosen, so a blank "Company" leaves the place free for a filled
      // "Firma" after it.
      if (IsBlankFieldText(value)) continue;
      std::wstring* slot = TitleIsOneOf(fields[i].title, kOrganisationTitles) ? &parties.organisation
                           : TitleIsOneOf(fields[i].title, kLocationTitles)   ? &parties.location
                           : TitleIsOneOf(fields[i].title, kCustomerTitles)   ? &parties.customer
                           : TitleIsOneOf(fields[i].title, kAssetTitles)      ? &parties.assetNumber
                                                                              : nullptr;
      // The first field that names a party gives it.
      if (slot && slot->empty()) *slot = value;
    }
  }
  if (parties.organisation.empty()) parties.organisation = WellKnown(wellKnown, L"business_name");
  if (parties.location.empty()) parties.location = WellKnown(wellKnown, L"business_location");
  return parties;
}

std::wstring EngineVersionText() {
  // Finds the module only if it is already loaded and adds no reference, so there is nothing to
  // release.
  const HMODULE engine = GetModuleHandleW(L"TVRVelmorad.dll");
  if (!engine) return {};
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameW(engine, path, static_cast<DWORD>(std::size(path)));
  // A path that was cut off is reported as the full buffer size, here 1040, so that length counts
  // as a failure too.
  if (length == 0 || length >= std::size(path)) return {};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return {};
  // The size is in bytes; adding one element rounds up, so 1001 bytes get 501 wide characters
  // (1002 bytes).
  std::wstring block(size / sizeof(wchar_t) + 1, L'\0');
  if (!GetFileVersionInfoW(path, 0, size, block.data())) return {};
  void* fixed = nullptr;
  UINT fixedSize = 0;
  // The pointer returned leads into block, which must therefore live until the version has been
  // read.
  if (!VerQueryValueW(block.data(), L"\\", &fixed, &fixedSize) || fixedSize < sizeof(VS_FIXEDFILEINFO)) return {};
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return settings::VersionText(info->dwFileVersionMS, info->dwFileVersionLS);
}

}  // namespace reports
