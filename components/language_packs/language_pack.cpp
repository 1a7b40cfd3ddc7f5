// A language pack: every text and skin picture of one language, as resources of this library. The
// texts (resource RCDATA 1) and the picture numbers (RCDATA 2) are tables of UTF-16 strings, each
// ended by a NUL, alternating key and value, generated at build time from the pack's text source.
// The tables are read in place from the mapped resource, so lookups need no lock and no memory.
#include <windows.h>

#include <cwchar>

#include "components/language/language_library.h"

namespace {

constexpr WORD kTextTable = 1;
constexpr WORD kPictureTable = 2;

HMODULE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&thisModule), &module);
  return module;
}

// A key/value table in the pack's resources; empty when the resource is missing.
struct Table {
  const wchar_t* begin = nullptr;
  const wchar_t* end = nullptr;
};

Table loadTable(WORD id) {
  HMODULE module = thisModule();
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!resource) return {};
  HGLOBAL loaded = LoadResource(module, resource);
  const auto* data = static_cast<const wchar_t*>(loaded ? LockResource(loaded) : nullptr);
  if (!data) return {};
  DWORD units = SizeofResource(module, resource) / sizeof(wchar_t);
  // The generator ends the table with a NUL; a table that lost it is not read past its end.
  while (units > 0 && data[units - 1] != L'\0') --units;
  return {data, data + units};
}

// The value stored for the key, or none.
const wchar_t* find(const Table& table, const wchar_t* key) {
  if (!key) return nullptr;
  const wchar_t* cursor = table.begin;
  while (cursor < table.end) {
    const wchar_t* value = cursor + wcslen(cursor) + 1;
    if (value >= table.end) break;
    if (wcscmp(cursor, key) == 0) return value;
    cursor = value + wcslen(value) + 1;
  }
  return nullptr;
}

}  // namespace

extern "C" {

__declspec(dllexport) const wchar_t* WINAPI GetStringByString(int, const wchar_t* key) {
  static const Table texts = loadTable(kTextTable);  // thread-safe initialisation
  const wchar_t* text = find(texts, key);
  return text ? text : L"";
}

#ifndef LANGUAGE_PACK_WITHOUT_PICTURES
__declspec(dllexport) int WINAPI GetBitmapId(int, const wchar_t* key) {
  static const Table pictures = loadTable(kPictureTable);
  const wchar_t* number = find(pictures, key);
  return number ? static_cast<int>(wcstol(number, nullptr, 10)) : -1;
}
#endif

}  // extern "C"

// Keep the contract's signatures and the exports in step.
[[maybe_unused]] static constexpr tvrlanguage::GetStringByStringFn kCheckText = &GetStringByString;
#ifndef LANGUAGE_PACK_WITHOUT_PICTURES
[[maybe_unused]] static constexpr tvrlanguage::GetBitmapIdFn kCheckPicture = &GetBitmapId;
#endif
