// The pass runner: probes the target's capacity, then writes every pass of a plan over the whole
// target in large chunks with several requests in flight (one per lane thread) and reads each pass back
// through a fresh handle, reporting progress and stopping promptly on abort. The device's work (probe,
// lanes, flushes) runs on the workers of the process's I/O pool while the job's own thread reports and watches the
// abort flag, so a slow callback never slows the device and a slow device never silences the callback. Knows nothing of
// disks or volumes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "components/engine/block_target.h"
#include "components/engine/buffer_pool.h"
#include "components/engine/io_pool.h"
#include "components/engine/key_stream.h"
#include "components/engine/pass_plan.h"
#include "components/engine/progress_meter.h"

namespace velmorad {

struct JobSettings {
  uint32_t chunkBytes = 4u << 20;  // a multiple of the sector size and of 64
  uint32_t reportIntervalMs = 250;
  uint32_t pollMs = 100;  // how long one wait for the device may last before the abort flag is polled again
  // Lanes that each keep one request in flight, filling or checking their own chunks, served by the
  // I/O pool's workers: at most one per slot of the target, and as many as the buffer pool lends the job
  // for the phase (at least one); 0 runs one request at a time on the job's own thread.
  unsigned laneThreads = ~0u;
  // A write pass is flushed whenever as much has been written as the device flushed in flushTargetMs the
  // last time (firstFlushStepBytes before the first flush), and lanes wait while twice that is still
  // unflushed: the flush at the end of a pass, and an abort that meets a flush, never wait for more than
  // a fraction of a second of a slow device, whatever its size.
  uint32_t flushTargetMs = 250;
  uint32_t firstFlushStepBytes = 8u << 20;
  uint64_t maxFlushStepBytes = 1ull << 30;
  // Where the lanes' buffers come from, and the threads that serve them: the process's pools unless given.
  BufferPool* pool = nullptr;
  IoPool* ioPool = nullptr;
};

struct JobHooks {
  std::function<void(const ProgressReport&)> progress;
  // After the capacity probe has passed, before the first pass.
  std::function<void()> probed;
  // After a pass has been written and flushed, before it is read back.
  std::function<void(unsigned index, unsigned count, const PassPattern&)> passWritten;
  std::function<uint64_t()> clockMs;  // GetTickCount64 when empty
};

// Runs the whole job; returns one of the TVR_SHRED_* results.
int RunShredJob(BlockTarget& target, const std::vector<PassPattern>& passes, const KeyStream& keys,
                const volatile unsigned char* abortFlag, const JobHooks& hooks, const JobSettings& settings = {});

// The sector offsets the capacity probe stamps: spread evenly, at every power of two, and the last sector.
std::vector<uint64_t> ProbeOffsets(uint64_t size, uint32_t sectorSize);

// Result for a failed write or read (as a system error code).
int ResultForWriteError(DWORD error);
int ResultForReadError(DWORD error);

}  // namespace velmorad
