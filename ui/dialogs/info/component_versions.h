// The versions the About box lists: of each outside component the program works with, as installed
// where the program would load it. Empty where it is not installed.
#pragma once

#include <string>

class CTVRLanguageManager;

namespace ui {

// The file version of the library that the library-folder rule names for `libraryFileName` (the
// program's own folder when no folder is registered); empty when there is no such file.
std::wstring LibraryVersion(const std::wstring& libraryFileName);
// The version of the language pack the texts come from; empty without one.
std::wstring LanguagePackVersion(CTVRLanguageManager& languages);
// The version the report component tells of itself, when it can be created in process; empty otherwise.
std::wstring ReportComponentVersion();

}  // namespace ui
