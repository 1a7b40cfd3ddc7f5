/*
 * Keeps the installed image files as one atomic pointer, null until a simulated machine sets it.
 */
#include "platform/disk_images.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<DiskImages*> installed{nullptr};

}  // namespace

DiskImages* DiskImageFiles() { return installed.load(); }

void SetDiskImagesForTesting(DiskImages* images) { installed.store(images); }

}  // namespace platform
