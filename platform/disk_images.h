// Where the engine erases a listed disk. On Windows it is always the disk itself, named by its device
// number. The simulated machine of the tests and the demo backs its disks by image files: the engine
// then erases the image file of the disk instead, and never a disk of the machine it runs on.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

class DiskImages {
 public:
  virtual ~DiskImages() = default;
  // The image file behind the disk with that device number; empty when no plugged disk has that number
  // or the disk has no image file.
  virtual std::wstring ImageFileOf(DWORD deviceNumber) = 0;
};

// The process-wide image files: none while the device layer is Windows' own.
DiskImages* DiskImageFiles();

// Installs the image files of a simulated machine (none removes them). The caller keeps ownership and
// must outlive every use.
void SetDiskImagesForTesting(DiskImages* images);

}  // namespace platform
