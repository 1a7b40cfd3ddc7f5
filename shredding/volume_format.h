// Formatting a disk after its erasure, so that the stick can be used again at once: a fresh partition
// table with one partition, the partition's volume (found by its disk extents once it appears) formatted
// with the file system its size calls for, and the label. The system formatter runs one format at a
// time (FormatLock()); its percentages reach the display as status codes 301 to 399. The caller sends
// 300 before and 400 after, so only the caller ever says that the format has ended.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/device_io.h"
#include "platform/volume_formatter.h"
#include "shredding/progress_sink.h"

namespace shredding {

inline constexpr wchar_t kShreddedLabel[] = L"Shredded";

// Formats the volume at `root` with `fileSystem` (a full format, default cluster size) and labels it.
// True when the formatter said that the format succeeded, also when only the label then failed (the
// operator is told so). False when the formatter is missing, failed, or never said how it ended.
// `labelled`, when given, says whether the label was then set.
bool FormatVolume(platform::VolumeFormatter& formatter, const std::wstring& root, const std::wstring& fileSystem,
                  const std::wstring& label, std::uint32_t deviceNumber, const ProgressSink& progress,
                  bool* labelled = nullptr);

struct ErasedDiskFormat {
  std::uint32_t deviceNumber = 0;
  ULONGLONG diskBytes = 0;  // as the disk was confirmed right before its erasure
  DWORD sectorSize = 512;
  std::wstring label = kShreddedLabel;
  ProgressSink progress;
  // Set when the window closes: waiting for the new volume then ends early, without a format.
  const volatile std::uint8_t* abortFlag = nullptr;
};

// What the format step did, for the trace and the tests.
struct ErasedDiskFormatResult {
  bool formatted = false;
  bool labelled = false;    // formatted, and the label set
  std::wstring volumeRoot;  // the volume formatted, empty when none was found
  std::wstring fileSystem;
};

ErasedDiskFormatResult FormatErasedDisk(platform::DeviceIo& io, platform::VolumeFormatter& formatter,
                                        const ErasedDiskFormat& request);

}  // namespace shredding
