// Image files for the demo's sticks: a disk image with an MBR partition table and one FAT16 partition
// from 1 MiB on, holding a few files, and one more file deleted again (its directory entry marked free,
// its clusters freed, its data still there), so that an erasure has something to destroy that a file
// manager would not show. Every file's data carries kDemoMarker, so anything left of them after an
// erasure can be found.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

inline constexpr char kDemoMarker[] = "PERIMO-DEMO-DATA";

struct DemoFile {
  std::string name;  // 8.3, upper case
  std::string data;
};

// The files a demo stick carries: three kept and, last, one deleted.
std::vector<DemoFile> DemoFiles(int stickNumber);

// Writes the image: `bytes` in all (a multiple of 512, at least 8 MiB), the volume labelled `label`
// (at most 11 characters, upper case). The last of `files` is written and then deleted. Returns 0 or
// the Win32 error.
DWORD WriteFatImage(const std::wstring& path, std::uint64_t bytes, const std::string& label,
                    const std::vector<DemoFile>& files);

}  // namespace demo
