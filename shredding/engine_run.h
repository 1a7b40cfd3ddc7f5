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

int RunEngineOnDisk(const EngineLibrary& engine, const ErasureJob& job, const ProgressSink& progress,
                    volatile std::uint8_t* abortFlag);

}  // namespace shredding
