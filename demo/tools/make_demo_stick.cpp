// Writes one demo stick's image, as the demo makes its default sticks, for scripts that then hand it to
// the demo with --stick:
//   make_demo_stick.exe FILE [SIZE_MIB] [NUMBER]
// The number (1 by default) picks the stick's files.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "demo/fat_image.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(stderr, L"usage: make_demo_stick.exe FILE [SIZE_MIB] [NUMBER]\n");
    return 2;
  }
  const unsigned long long mib = argc > 2 ? std::wcstoull(argv[2], nullptr, 10) : 64;
  const int number = argc > 3 ? static_cast<int>(std::wcstol(argv[3], nullptr, 10)) : 1;
  const std::string label = "DEMO" + std::to_string(number);
  const DWORD error = demo::WriteFatImage(argv[1], mib * 1024 * 1024, label, demo::DemoFiles(number));
  if (error != ERROR_SUCCESS) {
    std::fwprintf(stderr, L"make_demo_stick: %ls not written (error %lu)\n", argv[1], error);
    return 1;
  }
  return 0;
}
