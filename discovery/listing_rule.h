// Which disks a pass lists. A disk is offered for erasure when it is removable (removable media and a
// removal policy that expects removal) or when fixed disks are switched on; but never when its device
// number is unknown (the engine addresses disks by number, so a guessed number would aim at another
// disk) or when it holds Windows, a page file or the program.
#pragma once

#include <windows.h>

#include <optional>
#include <set>

namespace discovery {

enum class ListingDecision { Listed, NotRemovable, DeviceNumberUnknown, ProtectedDisk };

// The removal policy's bit 2 is set for "orderly removal" (2) and "surprise removal" (3).
bool IsRemovableDisk(bool removableMedia, DWORD removalPolicy);

ListingDecision DecideListing(bool showFixedDrives, bool removableMedia, DWORD removalPolicy,
                              const std::optional<DWORD>& deviceNumber, const std::set<DWORD>& protectedDisks);

}  // namespace discovery
