/*
 * Counts the living records in one process-wide atomic, since the last reference may go on any
 * thread.
 */
#include "discovery/drive_record.h"

namespace discovery {
namespace {

std::atomic<long> liveRecords{0};

}  // namespace

DriveRecord::DriveRecord() noexcept { ++liveRecords; }

DriveRecord::~DriveRecord() { --liveRecords; }

long DriveRecord::LiveCount() noexcept { return liveRecords.load(); }

}  // namespace discovery
