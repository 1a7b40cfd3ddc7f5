// SystemUtilities answers where the program and its libraries lie, which version a file carries and a
// few facts about the running system. One object per process, created on first use by
// GetSystemUtilities; it keeps no state that changes.
#pragma once

#include <cstdint>
#include <string>

namespace settings {

// Registry key (HKEY_LOCAL_MACHINE) where the installation records each library's folder, one string
// value per library file name.
inline constexpr wchar_t kLibraryFoldersKey[] = L"Software\\Tavrin Security\\Paths\\DLLs";

class SystemUtilities {
 public:
  SystemUtilities() = default;
  // Deleting the process-wide object lets the next GetSystemUtilities call make a new one.
  ~SystemUtilities();
  SystemUtilities(const SystemUtilities&) = delete;
  SystemUtilities& operator=(const SystemUtilities&) = delete;

  // The full path of the program's own file, or (full false) its folder with the trailing backslash.
  std::wstring GetModulePath(bool full) const;
  // The program's file name without folder and extension; the caption of its fixed messages.
  std::wstring GetProgramName() const;
  // The folder registered for the library file, as stored (with or without a trailing backslash);
  // empty when nothing is registered.
  std::wstring GetLibraryFolder(const std::wstring& libraryFileName) const;
  // Where a library is loaded from: the registered folder, a backslash and the file name, with doubled
  // backslashes made single; the bare file name when nothing is registered.
  std::wstring GetLibraryPath(const std::wstring& libraryFileName) const;
  // "major.minor.build.revision" of the file's version resource (the program's own file for an empty
  // path), or "none" after telling the operator why it cannot be read.
  std::wstring GetFileVersionText(const std::wstring& filePath) const;
  // "major.minor.build" of the running system.
  std::wstring GetOSVersionText() const;
  bool IsVistaOrLater() const;
  // The size of a disk as shown in the drive list (FormatCapacityText).
  std::wstring FormatSizeText(std::int64_t lengthInBytes) const;
};

// The process-wide object, created on the first call; none when it cannot be allocated.
SystemUtilities* GetSystemUtilities();

// The folder of a path with its trailing backslash (C:\ for a file in a drive's root); empty for
// a bare file name.
std::wstring FolderOf(const std::wstring& path);

// Makes every doubled backslash single, in one pass from the left. A leading "\\" (a network path)
// is kept as it is.
std::wstring CollapseDoubledBackslashes(const std::wstring& path);

// "%d.%d.%d.%d" of a version split into its most and least significant 32 bits.
std::wstring VersionText(std::uint32_t mostSignificant, std::uint32_t leastSignificant);

}  // namespace settings
