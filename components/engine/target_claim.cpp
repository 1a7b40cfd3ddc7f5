#include "components/engine/target_claim.h"

#include <string>

namespace velmorad {

namespace {

std::wstring Hex(unsigned long long value) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return text;
}

}  // namespace

TargetClaim::~TargetClaim() {
  if (owned_) ReleaseMutex(mutex_.get());
}

DWORD TargetClaim::ClaimDisk(unsigned deviceNumber) { return Claim(L"disk", deviceNumber, 0); }

DWORD TargetClaim::ClaimFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return GetLastError();
  const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return Claim(L"file", info.dwVolumeSerialNumber, index);
}

DWORD TargetClaim::Claim(const wchar_t* kind, unsigned long long first, unsigned long long second) {
  // Global: an erasure started from another session (another user's program) counts as well.
  const std::wstring name = L"Global\\TVRVelmorad-" + std::wstring(kind) + L"-" + Hex(first) + L"-" + Hex(second);
  mutex_.reset(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex_) {
    // The mutex lives only while a job holds it open; one that another user's job made and we may not
    // open is that job's claim.
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? ERROR_BUSY : error;
  }
  switch (WaitForSingleObject(mutex_.get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // a job that ended without releasing it: the target is free again
      owned_ = true;
      return ERROR_SUCCESS;
    case WAIT_TIMEOUT:
      return ERROR_BUSY;
    default:
      return GetLastError();
  }
}

}  // namespace velmorad
