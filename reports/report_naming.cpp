#include "reports/report_naming.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "framework/text_format.h"
#include "localisation/language_manager.h"
#include "reports/report_times.h"
#include "reports/text_compare.h"
#include "settings/settings_store.h"

namespace reports {
namespace {

// Numbered names are tried up to this many; a folder never holds that many reports of one name.
constexpr unsigned kMaxNumberedNames = 100000;

// Without a language manager the text is empty, which is no failure for the callers: StartTimeName
// still gives the "-1405" part.
std::wstring LanguageText(const wchar_t* key) {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  return languages ? languages->GetText(key) : std::wstring();
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(ExtendedLengthPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// "[Extra:2:Value]" split at ':' gives "[Extra", "2" and "Value]". Dropped empty pieces shift the
// later ones forward: "[Extra::Value]" gives two pieces, not three, so callers have to check the
// count before they use a position.
std::vector<std::wstring> SplitDroppingEmpty(std::wstring_view text, wchar_t separator) {
  std::vector<std::wstring> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::wstring_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Judges a single UTF-16 unit. A slash or backslash would move the report to another folder, and a
// colon would name a drive or an alternate data stream.
bool IsForbiddenInName(wchar_t c) {
  if (c < 0x20 || c == 0x7F) return true;
  if (c >= 0xD800 && c <= 0xDFFF) return true;  // surrogates are handled in pairs by the caller
  if (c == 0xFFFE || c == 0xFFFF) return true;
  return std::wcschr(L"<>:\"/\\|?*", c) != nullptr;
}

bool IsReservedDeviceName(std::wstring_view name) {
  // The part before the first dot counts, with trailing blanks ignored: "nul.txt" and "CON " are
  // devices too.
  std::wstring_view stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  static constexpr const wchar_t* kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (EqualsIgnoringCase(stem, device)) return true;
  }
  // Exactly four characters with a digit last: "com1.xml" has the stem "com1" and is reserved,
  // while "COMA" and "COM10" pass.
  if (stem.size() == 4 && (StartsWithIgnoringCase(stem, L"COM") || StartsWithIgnoringCase(stem, L"LPT"))) {
    return stem[3] >= L'0' && stem[3] <= L'9';
  }
  return false;
}

// Windows strips these when it opens a path, so a name that kept them would differ from the name
// on the disk. A name such as ".." ends up empty, which sends ReportBaseName on to its next
// choice.
void DropTrailingDotsAndBlanks(std::wstring& name) {
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
}

// The pattern of "LogFileName" applied to the subject; empty when the start time names the report.
std::wstring NameFromPattern(const ReportSubject& subject, std::wstring pattern) {
  // "[Extra:3:Value]" gives n = 3 and index 2, as the pattern counts fields from 1 and the list
  // from 0.
  const std::vector<std::wstring> pieces = SplitDroppingEmpty(pattern, L':');
  std::wstring name;
  if (!pieces.empty() && EqualsIgnoringCase(pieces[0], L"[Extra") && subject.extraFields) {
    const long long n = pieces.size() > 1 ? std::wcstoll(pieces[1].c_str(), nullptr, 10) : 0;
    // Clamped before the cast to int, where a huge number could otherwise wrap round onto a field
    // that exists. Text without digits reads as 0 and gives -1.
    const long long index = n - 1 < -1 ? -1 : (n - 1 > 1'000'000 ? 1'000'000 : n - 1);
    if (subject.extraFields->FieldAt(static_cast<int>(index)) != nullptr && pieces.size() > 2 &&
        EqualsIgnoringCase(pieces[2], L"Value]")) {
      // Should FieldAt accept a negative index, the first field's text is used; cast directly, -1
      // would become a huge size_t.
      name = FieldValue(subject, index < 0 ? 0 : static_cast<std::size_t>(index));
      // A field left empty names nothing: the start time does.
      if (name.empty()) pattern.clear();
    }
  }
  // A pattern that selects no field is itself the name. This covers plain names, and also a field
  // reference for which FieldAt gives null: "[Extra:9:Value]" then becomes "[Extra_9_Value]" once
  // made file-name safe.
  return name.empty() ? pattern : name;
}

// Formatted in two parts, so a "dateformat" that is empty or too long still leaves the hour and
// minute. With "%Y-%m-%d" the name is "2024-05-01-1405".
std::wstring StartTimeName(std::int64_t startTime) {
  return FormatLocalTime(startTime, LanguageText(L"dateformat").c_str()) + FormatLocalTime(startTime, L"-%H%M");
}

}  // namespace

bool IsCombinedFileName(std::wstring_view fileName) {
  if (fileName.size() < 7 || !StartsWithIgnoringCase(fileName, L"all") ||
      !EqualsIgnoringCase(fileName.substr(fileName.size() - 4), L".xml")) {
    return false;
  }
  std::wstring_view number = fileName.substr(3, fileName.size() - 7);
  if (number.empty()) return true;
  if (number.size() < 3 || number.front() != L'(' || number.back() != L')') return false;
  number = number.substr(1, number.size() - 2);
  return number.find_first_not_of(L"0123456789") == std::wstring_view::npos;
}

std::wstring AvoidCombinedFileName(const std::wstring& path) {
  const std::size_t nameStart = FolderOfPath(path).size();
  if (!IsCombinedFileName(std::wstring_view(path).substr(nameStart))) return path;
  std::wstring avoided = path;
  avoided.insert(nameStart, 1, L'_');
  return avoided;
}

std::wstring ExtendedLengthPath(const std::wstring& path) {
  // The limit holds for the whole path; a folder also needs room for an 8.3 name in it.
  if (path.size() < MAX_PATH - 12 || path.rfind(L"\\\\?\\", 0) == 0) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Empty for a path without a separator. The length of the result is the position where the file
// name starts, which NumberedPath relies on.
std::wstring FolderOfPath(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring ReportBaseName(const ReportSubject& subject, std::int64_t startTime) {
  settings::SettingsStore* store = settings::GetSettingsStore();
  std::optional<std::wstring> pattern = store ? store->GetLogFileName() : std::nullopt;
  std::wstring name = pattern ? MakeSafeFileName(NameFromPattern(subject, *pattern)) : std::wstring();
  if (name.empty()) name = MakeSafeFileName(StartTimeName(startTime));
  // A "dateformat" that gives nothing usable still leaves a name.
  if (name.empty()) name = L"report";
  // "all" and "all(n)" belong to the combined file.
  if (IsCombinedFileName(name + L".xml")) name.insert(0, 1, L'_');
  return name;
}

std::wstring MakeReportPath(const ReportSubject& subject, std::int64_t startTime) {
  return MakeUniquePath(GetReportFolder() + ReportBaseName(subject, startTime) + L".xml");
}

std::wstring NumberedPath(const std::wstring& path, unsigned n) {
  if (n == 0) return path;
  // For "C:\r.d\report" the name starts at 7 and the last dot is at 4, so there is no extension
  // and number 2 gives "C:\r.d\report(2)".
  const std::size_t nameStart = FolderOfPath(path).size();
  const std::size_t dot = path.find_last_of(L'.');
  // A dot that starts the name, or one in the folder, begins no extension.
  const bool hasExtension = dot != std::wstring::npos && dot > nameStart;
  const std::wstring base = hasExtension ? path.substr(0, dot) : path;
  const std::wstring extension = hasExtension ? path.substr(dot) : std::wstring();
  return base + L"(" + std::to_wstring(n) + L")" + extension;
}

std::wstring MakeUniquePath(const std::wstring& path) {
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    std::wstring candidate = NumberedPath(path, n);
    if (!Exists(candidate)) return candidate;
  }
  // Reached when the path itself and the numbers 1 to 99999 are all taken. This last name is
  // returned without a look at the disk.
  return NumberedPath(path, kMaxNumberedNames);
}

std::wstring MakeSafeFileName(std::wstring_view name) {
  std::wstring safe;
  safe.reserve(name.size() < kMaxReportNameChars ? name.size() : kMaxReportNameChars);
  for (std::size_t i = 0; i < name.size() && safe.size() < kMaxReportNameChars; ++i) {
    const wchar_t c = name[i];
    const bool pair =
        c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF;
    if (pair) {
      // With 63 characters kept, a pair would make 65, so the name ends before it. A surrogate
      // without its partner goes to the other branch and becomes "_".
      if (safe.size() + 2 > kMaxReportNameChars) break;  // never half a character
      safe += c;
      safe += name[++i];
    } else {
      safe += IsForbiddenInName(c) ? L'_' : c;
    }
  }
  // Runs after the length limit, since the cut itself can leave a blank or a dot at the end.
  DropTrailingDotsAndBlanks(safe);
  // Leading blanks are legal but invisible in every list of files.
  const std::size_t firstShown = safe.find_first_not_of(L' ');
  safe.erase(0, firstShown == std::wstring::npos ? safe.size() : firstShown);
  // The device test comes last because the trimming can uncover such a name: " CON." turns into
  // "CON" and then "_CON".
  if (!safe.empty() && IsReservedDeviceName(safe)) safe.insert(0, 1, L'_');
  return safe;
}

}  // namespace reports
