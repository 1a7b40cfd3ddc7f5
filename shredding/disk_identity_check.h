// The last look before a disk is overwritten: does the device number the engine is about to be given
// still belong to the disk the operator confirmed? Device numbers are handed out again as sticks come
// and go, so between the listing and the erasure another stick may have taken the number.
#pragma once

#include <string>

#include "discovery/drive_identity.h"
#include "platform/device_io.h"

namespace shredding {

enum class DiskIdentity {
  Same,     // the disk at that number is the confirmed one: same interface, serial and size
  Changed,  // another disk has the number, or the disk's identity cannot be confirmed
  Gone,     // no disk has the number any more
};

// `why` (when given) receives what did not match, for the trace.
DiskIdentity CheckDiskIdentity(platform::DeviceIo& io, const discovery::DriveIdentity& confirmed,
                               std::wstring* why = nullptr);

}  // namespace shredding
