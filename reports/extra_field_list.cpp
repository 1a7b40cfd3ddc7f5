#include "reports/extra_field_list.h"

#include <windows.h>

#include <cwctype>
#include <utility>

#include "framework/unique_resource.h"
#include "localisation/language_manager.h"
#include "reports/text_compare.h"
#include "settings/registry.h"

namespace reports {
namespace {

constexpr bool kLocalMachine = true;
// Registry key names are at most 255 characters: a name never overflows this buffer.
constexpr DWORD kSubKeyNameChars = 260;

std::wstring FieldsKey(const std::wstring& company, const std::wstring& product) {
  const std::wstring reportKey = ReportProductKey(company);
  return product.empty() ? reportKey + L"\\ExtraFields" : reportKey + L"\\" + product + L"\\ExtraFields";
}

framework::unique_hkey OpenForReading(const std::wstring& path) {
  framework::unique_hkey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS) {
    // The holder has to come back empty after a failure, because LoadFromKey tests it to decide on
    // the shared key.
    key.release();
  }
  return key;
}

std::wstring ReadText(const std::wstring& keyPath, const wchar_t* name) {
  std::wstring text;
  // A value that cannot be read counts as empty text, so the field is still listed.
  if (!settings::ReadRegistryString(text, keyPath, name, kLocalMachine)) text.clear();
  return text;
}

ExtraField ReadField(const std::wstring& keyPath, const std::wstring& name) {
  const std::wstring path = keyPath + L"\\" + name;
  ExtraField field;
  field.key = name;
  field.title = ReadText(path, L"Name");
  field.defaultValue = ReadText(path, L"Default");
  field.mandatory = settings::ReadRegistryDword(path, L"Mandatory", kLocalMachine);
  field.width = settings::ReadRegistryDword(path, L"Size", kLocalMachine);
  field.disabled = settings::ReadRegistryDword(path, L"Disabled", kLocalMachine);
  if (field.width == 0) field.width = kDefaultFieldWidth;
  return field;
}

}  // namespace

bool IsBlankFieldText(const std::wstring& text) noexcept {
  for (wchar_t c : text) {
    if (!std::iswspace(c) && c != 0x00A0 && c != 0x3000) return false;  // no-break and ideographic spaces too
  }
  return true;
}

std::wstring ReportProductKey(const std::wstring& company) {
  return L"Software\\" + company + L"\\Quorvel XML Reports";
}

ExtraFieldList::ExtraFieldList() { LoadExtraFields(); }

ExtraFieldList::ExtraFieldList(std::vector<ExtraField> fields) noexcept : fields_(std::move(fields)) {}

bool ExtraFieldList::LoadExtraFields() {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  if (!languages) return false;
  return LoadExtraFields(languages->GetText(L"company_ntv"), languages->GetText(L"product_name"));
}

bool ExtraFieldList::LoadExtraFields(const std::wstring& company, const std::wstring& product) {
  // Evaluated one after the other: "Info" fields come before "Extra" fields.
  bool any = LoadFromKey(company, product, L"Info");
  // The call stands left of the "||" on purpose: the other way round, finding "Info" fields would
  // skip the "Extra" ones.
  any = LoadFromKey(company, product, L"Extra") || any;
  // LoadFromKey already turns to the shared key when the product's is missing; this covers a
  // product key that exists but holds no matching field.
  if (!any) {
    any = LoadFromKey(company, L"", L"Info");
    any = LoadFromKey(company, L"", L"Extra") || any;
  }
  return any;
}

bool ExtraFieldList::LoadFromKey(const std::wstring& company, const std::wstring& product, const std::wstring& prefix) {
  std::wstring keyPath = FieldsKey(company, product);
  framework::unique_hkey key = OpenForReading(keyPath);
  if (!key && !product.empty()) {
    // The path changes along with the key, since ReadField reads the values below keyPath.
    keyPath = FieldsKey(company, L"");
    key = OpenForReading(keyPath);
  }
  if (!key) return false;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kSubKeyNameChars] = {};
    // The call overwrites the length with that of the name found, so it is set again for each
    // sub-key.
    DWORD length = kSubKeyNameChars;
    // Running out of sub-keys ends the loop, and so does any other error; the fields read so far
    // stay.
    if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::wstring subKey(name, length);
    if (StartsWithIgnoringCase(subKey, prefix)) fields_.push_back(ReadField(keyPath, subKey));
  }
  return !fields_.empty();
}

// With three fields, -1 gives the first, 2 the last and 3 none. The pointer refers into the list
// and is valid only until the list changes.
const ExtraField* ExtraFieldList::FieldAt(int index) const noexcept {
  if (fields_.empty()) return nullptr;
  if (index < 0) return &fields_.front();
  return static_cast<std::size_t>(index) < fields_.size() ? &fields_[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace reports
