/*
 * Turns what is known of a disk into one decision; the tests run in order and the first that fails
 * names the reason.
 */
#include "discovery/listing_rule.h"

namespace discovery {

bool IsRemovableDisk(bool removableMedia, DWORD removalPolicy) { return removableMedia && (removalPolicy & 2) != 0; }

ListingDecision DecideListing(bool showFixedDrives, bool removableMedia, DWORD removalPolicy,
                              const std::optional<DWORD>& deviceNumber, const std::set<DWORD>& protectedDisks) {
  if (!showFixedDrives && !IsRemovableDisk(removableMedia, removalPolicy)) return ListingDecision::NotRemovable;
  // Has to come before the next test, which reads the number.
  if (!deviceNumber) return ListingDecision::DeviceNumberUnknown;
  if (protectedDisks.count(*deviceNumber) != 0) return ListingDecision::ProtectedDisk;
  return ListingDecision::Listed;
}

}  // namespace discovery
