// One erasure per disk or image file at a time, across threads and processes. Two jobs on one target
// would overwrite each other's passes and both end in a verification mismatch, which tells the operator
// the stick is faulty; instead the second is refused at once and the first goes on undisturbed.
//
// A claim is a named mutex owned by the erasing thread: keyed on the disk's number, or on the file's
// identity (volume serial number and file index), so that every spelling of a path and every hard link
// of a file meet at one name. Windows releases it when the owner ends, even without the destructor.
#pragma once

#include <windows.h>

#include "framework/unique_resource.h"

namespace velmorad {

class TargetClaim {
 public:
  TargetClaim() = default;
  ~TargetClaim();
  TargetClaim(const TargetClaim&) = delete;
  TargetClaim& operator=(const TargetClaim&) = delete;

  // ERROR_SUCCESS once this thread holds the target, ERROR_BUSY while another erasure holds it, or the
  // system error that kept the claim from being made.
  DWORD ClaimDisk(unsigned deviceNumber);
  DWORD ClaimFile(HANDLE file);

 private:
  DWORD Claim(const wchar_t* kind, unsigned long long first, unsigned long long second);

  framework::unique_handle mutex_;
  bool owned_ = false;
};

}  // namespace velmorad
