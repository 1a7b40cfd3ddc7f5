// Runs the engine on the disk of a job and returns its result. On Windows the engine erases the disk
// itself, named by its device number (TVRRMShred). On a simulated machine it erases the image file
// behind the simulated disk (TVRShredTarget), and never a disk of the machine it runs on: a simulated
// disk without an image file is not found.
#pragma once

#include <cstdint>

#include "shredding/engine_library.h"
#include "shredding/erasure_job.h"
#include "shredding/progress_sink.h"

namespace shredding {

// The engine's own count of the job, from its progress reports: the bytes of every pass and its
// read-back, and what was left at its last report.
struct EngineTally {
  std::uint64_t jobBytes = 0;
  std::uint64_t bytesLeft = 0;
  bool reported = false;
};

// `tally`, when given, receives the engine's count; it is complete when the call returns.
int RunEngineOnDisk(const EngineLibrary& engine, const ErasureJob& job, const ProgressSink& progress,
                    volatile std::uint8_t* abortFlag, EngineTally* tally = nullptr);

}  // namespace shredding
