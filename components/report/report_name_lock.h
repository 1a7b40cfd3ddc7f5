// Saves and deliveries of one report name, one at a time across instances and processes: a named
// mutex keyed on the report's folder (as the file system resolves it) and its name without the
// extension, so that an XML report and its PDF twin are always written, and read for mailing, as the
// pair of one save. Two saves to one name at once would otherwise leave the XML of one beside the
// certificate of the other.
#pragma once

#include <windows.h>

#include <string>

#include "framework/unique_resource.h"

namespace report {

class ReportNameLock {
 public:
  ReportNameLock() = default;
  ~ReportNameLock();
  ReportNameLock(const ReportNameLock&) = delete;
  ReportNameLock& operator=(const ReportNameLock&) = delete;

  // Waits until no other save or delivery of the name runs; ERROR_SUCCESS, or ERROR_TIMEOUT after
  // timeoutMs, or the system error. The lock belongs to the calling thread until destroyed.
  DWORD Acquire(const std::wstring& reportPath, DWORD timeoutMs = 60000);

 private:
  framework::unique_handle mutex_;
  bool owned_ = false;
};

}  // namespace report
