/*
 * Loads TVRLanguage.dll and its language packs and answers lookups of texts and pictures by key.
 * Instance builds the manager; Load binds the library's exports, fills the table of packs and
 * settles the current language, and only then is the object registered as the source of the
 * product names. Lookups choose a table entry by index and call that pack's exports. Without the
 * library or any packs the manager still exists, with an empty table and empty texts. Release
 * unloads everything, so module handles given out earlier end with it.
 */
#include "localisation/language_manager.h"

#include <cwchar>

#include "framework/service_slot.h"
#include "framework/trace.h"
#include "platform/operator_prompts.h"
#include "settings/system_utilities.h"

namespace {

framework::ServiceSlot<CTVRLanguageManager>& Slot() {
  static framework::ServiceSlot<CTVRLanguageManager> slot;
  return slot;
}

const std::wstring kMissingLibrary = L"Could not locate necessary dll 'TVRLanguage.dll'";

settings::SystemUtilities& utilities() {
  static settings::SystemUtilities fallback;  // used only when the shared one cannot be allocated
  settings::SystemUtilities* shared = settings::GetSystemUtilities();
  return shared ? *shared : fallback;
}

// Libraries are loaded by full path, so the current directory can never supply one; a pack's own
// dependencies are looked up next to it.
framework::unique_hmodule loadLibrary(const std::wstring& path) {
  return framework::unique_hmodule(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

template <typename Function>
Function lookUp(HMODULE module, const char* name) {
  // Null when the export does not exist. The cast is unchecked, so Function must match the
  // export's real signature.
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

}  // namespace

CTVRLanguageManager* CTVRLanguageManager::Instance() {
  return Slot().GetOr([]() -> CTVRLanguageManager* {
    CTVRLanguageManager* manager = new (std::nothrow) CTVRLanguageManager();
    if (!manager) return nullptr;
    // Loading comes before registration, so a request for a product name finds the packs in place.
    // A failed load does not stop the manager from being returned.
    manager->Load();
    settings::RegisterProductNames(manager);
    return manager;
  });
}

CTVRLanguageManager::~CTVRLanguageManager() { Release(); }

std::wstring CTVRLanguageManager::LanguageFolder() {
  std::wstring folder = utilities().GetLibraryFolder(tvrlanguage::kLibraryFileName);
  if (folder.empty()) return utilities().GetModulePath(false);
  return settings::CollapseDoubledBackslashes(folder + L'\\');
}

std::wstring CTVRLanguageManager::LibraryPath() const { return LanguageFolder() + tvrlanguage::kLibraryFileName; }

void CTVRLanguageManager::ShowError(const std::wstring& text) const {
  framework::Trace(L"Language: %ls", text.c_str());
  platform::Prompts().ShowMessage(nullptr, text, utilities().GetProgramName(), MB_OK | MB_ICONERROR);
}

void CTVRLanguageManager::Load() {
  if (BindLibrary()) LoadPacks();
  // Settled here, before any other thread can ask, so that later lookups only read.
  GetCurrentIndex();
}

bool CTVRLanguageManager::BindLibrary() {
  library_ = loadLibrary(LibraryPath());
  if (!library_) {
    ShowError(kMissingLibrary);
    return false;
  }
  HMODULE library = library_.get();
  getAmountLanguages_ = lookUp<tvrlanguage::GetAmountLanguagesFn>(library, "GetAmountLanguages");
  getLanguages_ = lookUp<tvrlanguage::GetLanguagesFn>(library, "GetLanguages");
  getCurrentLanguage_ = lookUp<tvrlanguage::GetCurrentLanguageFn>(library, "GetCurrentLanguage");
  setCurrentLanguage_ = lookUp<tvrlanguage::SetCurrentLanguageFn>(library, "SetCurrentLanguage");
  // All four exports are required, but only the first missing one in this order is named: without
  // GetLanguages and SetCurrentLanguage, the message mentions GetLanguages.
  const wchar_t* missing = !getAmountLanguages_   ? L"GetAmountLanguages"
                           : !getLanguages_       ? L"GetLanguages"
                           : !getCurrentLanguage_ ? L"GetCurrentLanguage"
                           : !setCurrentLanguage_ ? L"SetCurrentLanguage"
                                                  : nullptr;
  if (!missing) return true;
  ShowError(kMissingLibrary + L" (" + missing + L")");
  // With the pointers cleared, later null checks treat the library as absent instead of calling
  // into an unloaded module.
  getAmountLanguages_ = nullptr;
  getLanguages_ = nullptr;
  getCurrentLanguage_ = nullptr;
  setCurrentLanguage_ = nullptr;
  library_.reset();
  return false;
}

void CTVRLanguageManager::LoadPacks() {
  int count = CountLanguageFiles();
  if (count <= 0) {
    // A plain box without owner: there is no window yet, and the program will not get one.
    platform::Prompts().ShowMessage(
        nullptr, L"No language files were found! Please reinstall your product.\r\n(" + LibraryPath() + L")",
        L"Resource not found", MB_OK | MB_ICONERROR);
    return;
  }
  std::vector<tvrlanguage::LanguageFileInfo> files(static_cast<std::size_t>(count));
  const std::wstring folder = LanguageFolder();
  const std::wstring version = utilities().GetFileVersionText(L"");
  // Counting and filling are separate calls and can disagree: with 5 counted, a return of 3 makes
  // 3 entries and a return of 7 is cut to 5.
  int filled = getLanguages_(folder.c_str(), tvrlanguage::kPackPattern, version.c_str(), files.data());
  if (filled <= 0) return;
  if (filled > count) filled = count;  // never trust a count beyond the table we handed over

  // Created at its final size, because an entry holds an atomic and cannot be moved, which rules
  // out growing the vector.
  std::vector<LanguageEntry> entries(static_cast<std::size_t>(filled));
  for (int i = 0; i < filled; ++i) {
    tvrlanguage::LanguageFileInfo& file = files[static_cast<std::size_t>(i)];
    // The library fills fixed buffers; a missing terminator must not run past them.
    file.code[tvrlanguage::kCodeChars - 1] = L'\0';
    file.name[tvrlanguage::kNameChars - 1] = L'\0';
    file.path[tvrlanguage::kPathChars - 1] = L'\0';
    file.extra[tvrlanguage::kExtraChars - 1] = L'\0';
    entries[static_cast<std::size_t>(i)].file = file;
  }
  for (LanguageEntry& entry : entries) {
    entry.module = loadLibrary(entry.file.path);
    if (entry.module) {
      entry.getString = lookUp<tvrlanguage::GetStringByStringFn>(entry.module.get(), "GetStringByString");
      entry.getBitmapId = lookUp<tvrlanguage::GetBitmapIdFn>(entry.module.get(), "GetBitmapId");
    }
    if (!entry.getBitmapId) {
      ShowError(kMissingLibrary + L" (GetBitmapId)");
      // The first pack without GetBitmapId ends the loading. Later entries stay in the table
      // without a module, and a text lookup in one of them reports it. A missing GetStringByString
      // is not reported here but at the first lookup.
      break;
    }
  }
  entries_.swap(entries);
}

int CTVRLanguageManager::CountLanguageFiles() {
  if (!getAmountLanguages_) return 0;
  const std::wstring folder = LanguageFolder();
  const std::wstring version = utilities().GetFileVersionText(L"");
  return getAmountLanguages_(folder.c_str(), tvrlanguage::kPackPattern, version.c_str());
}

int CTVRLanguageManager::GetCurrentIndex() {
  if (currentIndex_ >= 0) return currentIndex_;
  std::wstring preferred;
  if (getCurrentLanguage_) {
    // The wrapper owns the returned memory block from here on; the text is copied out before the
    // block goes.
    framework::unique_hglobal memory(getCurrentLanguage_());
    if (memory) preferred = static_cast<const wchar_t*>(memory.get());
  }
  int match = -1;
  int fallback = -1;
  for (int i = 0; i < LanguageCount(); ++i) {
    const wchar_t* code = entries_[static_cast<std::size_t>(i)].file.code;
    if (_wcsicmp(code, preferred.c_str()) == 0) match = i;
    if (_wcsicmp(code, tvrlanguage::kFallbackCode) == 0) fallback = i;
  }
  // With three packs, a preference matching the third gives 2; no match but the fallback code in
  // second place gives 1; neither gives 0, as does an empty table. If two packs share a code, the
  // later one wins.
  currentIndex_ = match >= 0 ? match : fallback >= 0 ? fallback : 0;
  return currentIndex_;
}

CTVRLanguageManager::LanguageEntry* CTVRLanguageManager::EntryFor(int index) {
  if (entries_.empty()) return nullptr;
  // Only -1 stands for the current language; with 3 packs, 5 and -2 both lead to entry 0.
  if (index == -1) index = GetCurrentIndex();
  if (index < 0 || index >= LanguageCount()) index = 0;
  return &entries_[static_cast<std::size_t>(index)];
}

std::wstring CTVRLanguageManager::GetText(const std::wstring& key) { return GetString(GetCurrentIndex(), key); }

std::wstring CTVRLanguageManager::GetString(int index, const std::wstring& key) {
  if (entries_.empty()) return {};
  // Unlike in EntryFor, -1 is simply out of range here and means entry 0.
  if (index < 0 || index >= LanguageCount()) index = 0;
  LanguageEntry& entry = entries_[static_cast<std::size_t>(index)];
  if (!entry.getString) {
    ReportBrokenPack(entry);
    return {};
  }
  // The text is copied, so the result stays valid after the pack is unloaded.
  const wchar_t* text = entry.getString(1, key.c_str());
  return text ? std::wstring(text) : std::wstring();
}

// Texts are asked for by the dozen, from workers too: one message says what is wrong with the pack,
// and every later lookup in it quietly gives an empty text.
void CTVRLanguageManager::ReportBrokenPack(LanguageEntry& entry) const {
  if (entry.brokenReported.exchange(true)) return;
  ShowError(entry.module ? kMissingLibrary + L" (GetStringByString)"
                         : L"Could not locate necessary dll " + std::wstring(entry.file.path));
}

bool CTVRLanguageManager::SetLanguage(int index) {
  // The code recorded is the pack's own text under this key, not file.code from the table.
  // currentIndex_ is left alone, so the running program keeps its language.
  std::wstring code = GetString(index, L"Language_codes");
  if (setCurrentLanguage_) setCurrentLanguage_(0, code.c_str());
  return true;
}

framework::unique_hbitmap CTVRLanguageManager::LoadBitmap(const std::wstring& key, int index) {
  LanguageEntry* entry = EntryFor(index);
  if (!entry || !entry->module || !entry->getBitmapId) {
    ShowError(kMissingLibrary);
    return {};
  }
  int id = entry->getBitmapId(1, key.c_str());
  if (id == -1) {
    ShowError(L"Could not locate image in dll. (" + key + L")");
    return {};
  }
  return framework::unique_hbitmap(::LoadBitmapW(entry->module.get(), MAKEINTRESOURCEW(static_cast<WORD>(id))));
}

std::optional<PackPicture> CTVRLanguageManager::FindPicture(const std::wstring& key, int index) {
  LanguageEntry* entry = EntryFor(index);
  if (!entry || !entry->module) {
    ShowError(kMissingLibrary);
    return std::nullopt;
  }
  // A missing export is treated like an unknown key: both end in -1 and the same message.
  int id = entry->getBitmapId ? entry->getBitmapId(1, key.c_str()) : -1;
  if (id == -1) {
    ShowError(L"Could not locate image in dll. (GetBitmapId)");
    return std::nullopt;
  }
  return PackPicture{entry->module.get(), static_cast<WORD>(id)};
}

// Taken from entry 0 whatever language is current, whereas ProductName follows the current
// language.
std::wstring CTVRLanguageManager::CompanyName() { return GetString(0, L"company_ntv"); }

std::wstring CTVRLanguageManager::ProductName() { return GetText(L"product_name"); }

void CTVRLanguageManager::Release() {
  // The source is withdrawn before the packs that supply the names are unloaded.
  settings::UnregisterProductNames(this);
  // The destructor calls Release again; the flag limits the unloading to one pass, while
  // unregistering and Forget run on each call.
  if (!released_) {
    released_ = true;
    library_.reset();
    getAmountLanguages_ = nullptr;
    getLanguages_ = nullptr;
    getCurrentLanguage_ = nullptr;
    setCurrentLanguage_ = nullptr;
    entries_.clear();  // unloads every pack
  }
  Slot().Forget(this);
}
