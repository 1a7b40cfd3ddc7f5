// The lettered volumes of the machine and the disks they lie on, and the volume text and letters of a
// listed disk built from them. CD, DVD and floppy drives never count: their device numbers are those of
// another device class and would otherwise land on the disk with the same number.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_io.h"

namespace discovery {

struct LetteredVolume {
  wchar_t letter = 0;
  DWORD diskNumber = 0;
  // The volume label; none when it could not be read (also when the disk is not wanted: then it is not
  // asked for).
  std::optional<std::wstring> label;
};

// Every volume from A to Z whose device number can be read, in letter order. `wanted` says for a disk
// number whether its labels are needed.
std::vector<LetteredVolume> ScanLetteredVolumes(platform::DeviceIo& io,
                                                const std::function<bool(DWORD diskNumber)>& wanted);

// Adds one volume to a disk's texts: the letter to `driveLetters`, and to `volumeText` the label and a
// blank (after ", " when the text is not empty) when the label is known, then "(E:)".
void AppendVolume(std::wstring& volumeText, std::string& driveLetters, const LetteredVolume& volume);

}  // namespace discovery
