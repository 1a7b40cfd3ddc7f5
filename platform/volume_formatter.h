// The seam for the system formatter: FormatEx of fmifs.dll and SetVolumeLabelW. The program uses the
// Win32 one, which loads the system's fmifs.dll for each format; tests and the demo install a fake that
// reports progress and records what it was asked.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// The formatter's progress callback as fmifs.dll calls it (no context argument): the command, a
// sub-action, and the command's information. Answering false asks the formatter to stop.
using FormatProgressCallback = BOOLEAN(__stdcall*)(DWORD command, DWORD subAction, void* actionInfo);

inline constexpr DWORD kFormatCommandProgress = 0;  // actionInfo points to a DWORD percentage
inline constexpr DWORD kFormatCommandDone = 11;     // actionInfo points to a BOOLEAN: the format succeeded
inline constexpr DWORD kFormatMediaHardDisk = 12;   // the media flag of fixed and removable disks

class VolumeFormatter {
 public:
  virtual ~VolumeFormatter() = default;

  // FormatEx: formats the volume at `root` ("E:\" or "\\?\Volume{GUID}\") and returns when the format
  // has ended; its outcome arrives through `callback`. False when the formatter itself is missing (the
  // library or its export), and then nothing ran.
  virtual bool FormatEx(const std::wstring& root, DWORD media, const std::wstring& fileSystem,
                        const std::wstring& label, bool quickFormat, DWORD clusterSize,
                        FormatProgressCallback callback) = 0;
  // As SetVolumeLabelW.
  virtual BOOL SetVolumeLabel(const std::wstring& root, const std::wstring& label) = 0;
};

// The process-wide formatter: the system's unless a test or the demo has replaced it.
VolumeFormatter& Formatter();

// Replaces the process-wide formatter (none restores the system's) and returns the one replaced. The
// caller keeps ownership and must outlive every use.
VolumeFormatter* SetFormatterForTesting(VolumeFormatter* formatter);

}  // namespace platform
