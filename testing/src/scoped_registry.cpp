#include "testing/scoped_registry.h"

#include <cstdio>
#include <stdexcept>

namespace testing_support {
namespace {

constexpr wchar_t kScratchRoot[] = L"Software\\PerimoTests";

std::wstring uniqueScratchPath(const wchar_t* which) {
  static unsigned counter = 0;
  wchar_t buffer[160];
  swprintf(buffer, 160, L"%ls\\%lu-%u-%ls", kScratchRoot, GetCurrentProcessId(), ++counter, which);
  return buffer;
}

void overrideRoot(HKEY root, const std::wstring& path) {
  HKEY scratch = nullptr;
  // The scratch keys live in the real user hive; they are opened before any override is in place.
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &scratch, nullptr);
  if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot create scratch registry key");
  rc = RegOverridePredefKey(root, scratch);
  RegCloseKey(scratch);
  if (rc != ERROR_SUCCESS) throw std::runtime_error("RegOverridePredefKey failed");
}

// Windows lists its cryptographic providers under HKEY_LOCAL_MACHINE; the scratch hive gets them too,
// written by the providers' own registration, so that keys, certificates and signatures work as they
// do on any machine.
void registerCryptographicProviders() {
  HMODULE provider = LoadLibraryW(L"rsaenh.dll");
  if (!provider) return;
  using Register = HRESULT(WINAPI*)();
  if (auto reg = reinterpret_cast<Register>(reinterpret_cast<void*>(GetProcAddress(provider, "DllRegisterServer")))) {
    reg();
  }
  FreeLibrary(provider);
}

}  // namespace

ScopedRegistry::ScopedRegistry() : userPath_(uniqueScratchPath(L"HKCU")), machinePath_(uniqueScratchPath(L"HKLM")) {
  // HKLM first: once HKCU is redirected, HKEY_CURRENT_USER no longer names the real hive.
  overrideRoot(HKEY_LOCAL_MACHINE, machinePath_);
  overrideRoot(HKEY_CURRENT_USER, userPath_);
  registerCryptographicProviders();
}

ScopedRegistry::~ScopedRegistry() {
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegDeleteTreeW(HKEY_CURRENT_USER, userPath_.c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, machinePath_.c_str());
}

const std::wstring& ScopedRegistry::scratchPathFor(HKEY root) const {
  return root == HKEY_LOCAL_MACHINE ? machinePath_ : userPath_;
}

}  // namespace testing_support
