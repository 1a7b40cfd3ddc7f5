// SettingsStore reads and writes the program's plain settings in the registry, one operation per
// setting, at the moment it is asked: nothing is kept in memory, so a change made while the program
// runs is seen by the next read. Administrator switches come from HKEY_LOCAL_MACHINE and are never
// written; the operator's preferences live under HKEY_CURRENT_USER.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace settings {

class SettingsStore {
 public:
  SettingsStore() = default;
  // Deleting the process-wide store lets the next GetSettingsStore call make a new one.
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  bool GetHideSettings() const;
  bool GetShowFixedDrives() const;
  bool GetDeactivateAllXML() const;
  bool GetRemoveOperationInfoInLog() const;
  // The erasure station: "StartAuto" 1 erases every stick that arrives, after "StartAutoDelay" seconds
  // (default 10, 0 allowed). The machine's value of either wins over the operator's.
  bool GetStartAuto() const;
  void SetStartAuto(DWORD value) const;
  DWORD GetStartAutoDelay() const;
  bool GetShredWarning() const;
  void SetShredWarning(DWORD value) const;
  bool GetFormatDrive() const;
  void SetFormatDrive(DWORD value) const;
  // The erasure method's number; 100 when none is stored (a stored 0 is a real choice).
  int GetShredAlgo() const;
  // The report folder ("LogPath") and the pattern of report file names ("LogFileName"), strings of any
  // length under HKEY_LOCAL_MACHINE; none when missing, unreadable or not a string.
  std::optional<std::wstring> GetLogPath() const;
  std::optional<std::wstring> GetLogFileName() const;
  // Whether reports are signed ("SignReports", HKEY_LOCAL_MACHINE DWORD): on unless it is 0.
  bool GetSignReports() const;
  // The thumbprint of the certificate of the machine's "My" store that signs the reports instead of the
  // station's own key ("SigningCertificate", HKEY_LOCAL_MACHINE string); none when missing.
  std::optional<std::wstring> GetSigningCertificate() const;

  // The text of "product_name" in the current language; the caption of the program's message boxes.
  // Empty while no source of the product names is registered (settings/product_names.h).
  std::wstring ProductName() const;
  // "Software\<company>\<product>" followed by `subKey` (for example "\Settings"): the company from
  // language 0, the product from the current language. Empty while no source of the names is
  // registered: then every setting reads as its default and nothing is written.
  std::wstring KeyPath(const wchar_t* subKey) const;
};

// Sub-keys below the product key.
inline constexpr wchar_t kSettingsSubKey[] = L"\\Settings";
inline constexpr wchar_t kShreddingSubKey[] = L"\\Shredding";
inline constexpr int kDefaultShredAlgo = 100;
inline constexpr DWORD kDefaultStartAutoDelay = 10;

// The process-wide store, created on the first call; none when it cannot be allocated.
SettingsStore* GetSettingsStore();

}  // namespace settings
