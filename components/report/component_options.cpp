/*
 * Loads and saves the component's options under one registry key. LoadOptions starts from the
 * struct's defaults and reads the machine's values, then the user's, so each value found replaces
 * the earlier one. SaveOptions writes both values under the root its caller picks.
 */
#include "components/report/component_options.h"

#include "framework/unique_resource.h"

namespace report {
namespace {

bool ReadDword(HKEY root, const wchar_t* name, DWORD& value) {
  DWORD size = sizeof value;
  return RegGetValueW(root, kOptionsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
}

// Asks for the size in bytes first, then reads; value changes only on success.
bool ReadString(HKEY root, const wchar_t* name, std::wstring& value) {
  DWORD size = 0;
  if (RegGetValueW(root, kOptionsKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(root, kOptionsKey, name, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS) return false;
  // Cuts the spare characters after the terminator.
  text.resize(wcsnlen(text.c_str(), text.size()));
  value = text;
  return true;
}

}  // namespace

ComponentOptions LoadOptions() {
  ComponentOptions options;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    DWORD pdf = 0;
    // Only 1 switches the twin on; 0 or 2 switches it off.
    if (ReadDword(root, kPdfTwinValue, pdf)) options.pdfTwin = pdf == 1;
    // A failed read keeps the earlier folder, but a stored empty string replaces it.
    ReadString(root, kOutboxFolderValue, options.outboxFolder);
  }
  return options;
}

bool SaveOptions(HKEY root, const ComponentOptions& options) {
  framework::unique_hkey key;
  if (RegCreateKeyExW(root, kOptionsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.put(),
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  DWORD pdf = options.pdfTwin ? 1 : 0;
  const auto& folder = options.outboxFolder;
  return RegSetValueExW(key.get(), kPdfTwinValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pdf), sizeof pdf) ==
             ERROR_SUCCESS &&
         RegSetValueExW(key.get(), kOutboxFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                        static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace report
