// Asks Windows inside the test's prefix what the package left there:
//   msi_probe products <upgrade code>  the product codes Windows Installer has installed for it
// Results are lines "name=value" in UTF-8 on standard output; the exit code is 0 on success.
#include <windows.h>
#include <msi.h>

#include <cstdio>
#include <string>

namespace {

void Emit(const std::wstring& name, const std::wstring& value) {
  const std::wstring line = name + L"=" + value + L"\n";
  int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr, nullptr);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

int Fail(const std::wstring& what, DWORD error) {
  Emit(L"error", what + L" " + std::to_wstring(error));
  return 1;
}

int ProbeProducts(const wchar_t* upgradeCode) {
  for (DWORD index = 0;; ++index) {
    wchar_t product[39] = {};
    UINT result = MsiEnumRelatedProductsW(upgradeCode, 0, index, product);
    if (result == ERROR_NO_MORE_ITEMS) return 0;
    if (result != ERROR_SUCCESS) return Fail(L"MsiEnumRelatedProductsW", result);
    wchar_t version[64] = {};
    DWORD length = 64;
    MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version, &length);
    Emit(L"product", std::wstring(product) + L" " + version);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"products" && argc == 3) return ProbeProducts(argv[2]);
  Emit(L"error", L"usage: msi_probe products <upgrade code>");
  return 2;
}
