/*
 * Formats a volume through the FormatEx export of fmifs.dll and sets labels through
 * SetVolumeLabelW. Formatter() hands out the built-in object unless a replacement pointer is set.
 */
#include <atomic>

#include "framework/system_error.h"
#include "framework/trace.h"
#include "framework/unique_resource.h"
#include "platform/volume_formatter.h"

namespace platform {
namespace {

using FormatExFn = void(__stdcall*)(const wchar_t* root, DWORD media, const wchar_t* fileSystem, const wchar_t* label,
                                    BOOL quickFormat, DWORD clusterSize, FormatProgressCallback callback);

// The system's formatter, loaded from System32 for each format and freed after it: never from the
// program's folder or the current directory.
class Win32Formatter final : public VolumeFormatter {
 public:
  bool FormatEx(const std::wstring& root, DWORD media, const std::wstring& fileSystem, const std::wstring& label,
                bool quickFormat, DWORD clusterSize, FormatProgressCallback callback) override {
    // Must stay in scope until formatEx returns: its destructor unloads the very code that is
    // running and calling the callback.
    framework::unique_hmodule library(::LoadLibraryExW(L"fmifs.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) {
      framework::Trace(L"fmifs.dll not loaded: %ls", framework::SystemErrorText(::GetLastError()).c_str());
      return false;
    }
    // The cast is unchecked, so FormatExFn has to match the export's parameters and calling
    // convention exactly.
    auto formatEx = reinterpret_cast<FormatExFn>(::GetProcAddress(library.get(), "FormatEx"));
    if (!formatEx) {
      framework::Trace(L"fmifs.dll has no FormatEx");
      return false;
    }
    // FormatEx returns nothing, so the true below means only that it was called; how the format
    // went is reported through callback.
    formatEx(root.c_str(), media, fileSystem.c_str(), label.c_str(), quickFormat ? TRUE : FALSE, clusterSize, callback);
    return true;
  }

  BOOL SetVolumeLabel(const std::wstring& root, const std::wstring& label) override {
    return ::SetVolumeLabelW(root.c_str(), label.c_str());
  }
};

Win32Formatter win32Formatter;
std::atomic<VolumeFormatter*> replacement{nullptr};

}  // namespace

VolumeFormatter& Formatter() {
  VolumeFormatter* formatter = replacement.load();
  return formatter ? *formatter : win32Formatter;
}

// Returns the previous pointer so that it can be restored; null selects the system's formatter
// again.
VolumeFormatter* SetFormatterForTesting(VolumeFormatter* formatter) { return replacement.exchange(formatter); }

}  // namespace platform
