#include "components/engine/shred_job.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "components/engine/TVRVelmorad.h"
#include "components/engine/byte_compare.h"
#include "components/engine/fixed_chunks.h"
#include "components/engine/io_pool.h"
#include "components/engine/trace.h"
#include "framework/unique_resource.h"

namespace velmorad {

namespace {

struct VirtualFreeDeleter {
  void operator()(uint8_t* p) const { VirtualFree(p, 0, MEM_RELEASE); }
};
using PageBuffer = std::unique_ptr<uint8_t, VirtualFreeDeleter>;

// Not in every SDK's headers; Windows reports it for a device that has gone.
constexpr DWORD kErrorNoSuchDevice = 433;

bool IsRemoval(DWORD error) {
  switch (error) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case kErrorNoSuchDevice:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NOT_READY:
    case ERROR_DEVICE_REMOVED:
      return true;
    default:
      return false;
  }
}

enum class Phase { Write, Read };

// Nothing may leave a helper thread: an exception there ends the job with a code instead.
template <typename Work>
int Guard(const Work& work) noexcept {
  try {
    return work();
  } catch (...) {
    Trace(L"a helper thread stopped on an internal error");
    return TVR_SHRED_INTERNAL_ERROR;
  }
}

// Each lane keeps one request in flight on a slot and a buffer of its own: the worker of the I/O pool
// that serves it fills its chunk, writes it and waits for it, or reads its chunk, waits for it and
// checks it while the data is in its processor's cache. Lanes take the chunks in order, so the requests
// in flight lie side by side. During a write pass the device is flushed step by step behind the lanes,
// as a unit of its own. The job joins the pool phase by phase; the probe and the flush at the end of a
// pass are units of their own too.
class ShredJob final : public IoClient {
 public:
  ShredJob(BlockTarget& target, const KeyStream& keys, const volatile unsigned char* abortFlag, const JobHooks& hooks,
           const JobSettings& settings, uint64_t totalBytes)
      : target_(target),
        keys_(keys),
        abort_(abortFlag),
        hooks_(hooks),
        settings_(settings),
        meter_(totalBytes, Now()),
        laneThreads_(std::min({settings.laneThreads, target.SlotCount(), 32u})),
        lanes_(std::max(1u, laneThreads_)),
        chunks_((target.Size() + settings.chunkBytes - 1) / settings.chunkBytes),
        pool_(settings.pool != nullptr ? *settings.pool : BufferPool::Process()),
        io_(settings.ioPool != nullptr ? *settings.ioPool : IoPool::Process()),
        member_(pool_),
        fixedFill_(lanes_),
        flushStep_(ClampedFlushStep(settings.firstFlushStepBytes)) {}
  ShredJob(const ShredJob&) = delete;
  ShredJob& operator=(const ShredJob&) = delete;

  // The probe's own two sectors (the lanes' chunks come from the pool, phase by phase).
  bool Allocate() {
    probeBytes_ = std::max<uint32_t>(target_.SectorSize(), 4096);
    probeMemory_.reset(static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 2 * size_t(probeBytes_), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)));
    helpersEnded_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return probeMemory_ != nullptr && helpersEnded_;
  }

  int Probe() {
    return RunAside([this] { return ProbeCapacity(); });
  }
  int Claim() override;
  void Run(int token) noexcept override;
  int WritePass(const PassPattern& pass);
  int VerifyPass(const PassPattern& pass);
  void ReportNow() { Report(true); }

 private:
  uint64_t Now() const { return hooks_.clockMs ? hooks_.clockMs() : GetTickCount64(); }
  bool Aborted() const { return abort_ != nullptr && *abort_ != 0; }
  DWORD Tick() const { return std::max<DWORD>(1, std::min(settings_.pollMs, settings_.reportIntervalMs)); }
  uint8_t* Buffer(unsigned lane) const { return lease_[lane]; }
  // For checking a three-byte pattern: the pattern from offset 0, three bytes longer than a chunk, so
  // that a chunk of any phase lies inside it.
  const uint8_t* Reference() const { return reference_.get(); }
  uint32_t BufferBytes() const {
    const uint64_t pages = (target_.Size() + 4095) / 4096;
    return static_cast<uint32_t>(std::min<uint64_t>(settings_.chunkBytes, pages * 4096));
  }
  uint64_t OffsetOf(uint64_t chunk) const { return chunk * settings_.chunkBytes; }
  uint32_t LengthOf(uint64_t chunk) const {
    return static_cast<uint32_t>(std::min<uint64_t>(settings_.chunkBytes, target_.Size() - OffsetOf(chunk)));
  }
  uint64_t ClampedFlushStep(uint64_t bytes) const {
    const uint64_t chunk = settings_.chunkBytes;
    bytes = std::clamp<uint64_t>(bytes, chunk, std::max<uint64_t>(chunk, settings_.maxFlushStepBytes));
    return bytes / chunk * chunk;
  }

  // Called by one thread only: the job's own, or the single lane when it runs on it. The interval counts
  // from the end of the previous callback, so a callback slower than the interval is not called back to
  // back.
  void Report(bool force) {
    const uint64_t now = Now();
    const uint64_t done = doneBytes_.load();
    if (done != accountedBytes_) meter_.Add(done - accountedBytes_, now);
    accountedBytes_ = done;
    if (!force && now - lastReportMs_ < settings_.reportIntervalMs) return;
    if (hooks_.progress) hooks_.progress(meter_.Report(now));
    lastReportMs_ = Now();
  }

  int RunAside(const std::function<int()>& work);
  int ProbeCapacity();
  int RunPhase(Phase phase, const PassPattern& pass);
  bool PhaseOver();
  int LendBuffers();
  void Lane(unsigned lane, Phase phase, const PassPattern& pass, bool reports);
  void RunChunk(unsigned lane, uint64_t chunk);
  void RunFlushStep();
  void UnitEnded();
  int Transfer(unsigned lane, Phase phase, const PassPattern& pass, uint64_t chunk, bool reports);
  bool AwaitRequest(unsigned slot, IoResult* result, bool reports);
  void FillChunk(unsigned lane, const PassPattern& pass, uint64_t chunk);
  bool ChunkMatches(unsigned lane, const PassPattern& pass, uint64_t chunk) const;
  // Ends the phase with `code` unless it already has a result: the first failure is the one reported.
  void Fail(int code) {
    int none = 0;
    result_.compare_exchange_strong(none, code);
    stop_ = true;
  }
  int WaitAlone(unsigned slot, IoResult* result);

  // Flush pacing of a write phase.
  bool FlushDueLocked() const { return phaseWritten_ - flushedThrough_ >= flushStep_; }
  int FlushIfDue();
  // A flush holds its worker of the pool waiting for the device.
  DWORD FlushDevice() {
    IoPool::DeviceWait waiting;
    return target_.Flush();
  }
  void Written(uint32_t bytes);

  BlockTarget& target_;
  const KeyStream& keys_;
  const volatile unsigned char* abort_;
  const JobHooks& hooks_;
  JobSettings settings_;
  ProgressMeter meter_;
  const unsigned laneThreads_;  // 0: the job's own thread is the one lane
  const unsigned lanes_;        // the most lanes a phase may have
  const uint64_t chunks_;
  BufferPool& pool_;
  IoPool& io_;
  BufferPool::Member member_;
  BufferLease lease_;          // the running phase's chunk buffers, one per lane
  unsigned phaseThreads_ = 0;  // lanes the pool serves in the running phase (0: the job's own thread)
  std::shared_ptr<const uint8_t> reference_;
  PageBuffer probeMemory_;
  uint32_t probeBytes_ = 0;
  framework::unique_handle helpersEnded_;  // set when the units of a phase or of RunAside have ended
  uint64_t lastReportMs_ = 0;
  uint64_t accountedBytes_ = 0;
  std::atomic<uint64_t> doneBytes_{0};  // bytes written or read back and checked, over the whole job
  // The running phase: its result, whether lanes are to stop.
  std::atomic<int> result_{0};
  std::atomic<bool> stop_{false};
  Phase phase_ = Phase::Write;
  const PassPattern* pass_ = nullptr;
  // What RunAside runs on the pool, and its result.
  const std::function<int()>* aside_ = nullptr;
  bool asideClaimed_ = false;
  int asideResult_ = 0;
  // What each lane's buffer already holds of a fixed pattern, so a pass fills it once (per phase of a
  // three-byte pattern) rather than for every chunk. Touched only by its lane.
  struct FixedFill {
    unsigned phaseSerial = 0;  // 0: nothing reusable
    unsigned phase = 0;
    uint32_t length = 0;
  };
  std::vector<FixedFill> fixedFill_;
  unsigned phaseSerial_ = 0;
  // Guarded by unitLock_, shared by the units of a phase: the next chunk a lane takes, the chunks done,
  // the lanes free (one bit each), whether a flush step runs and the units running; and for the flush
  // pacing of a write phase, the bytes the phase has written (acknowledged by the device), the part of
  // them that the last completed flush covered and how much is written between two flushes (kept from
  // pass to pass).
  std::mutex unitLock_;
  uint64_t nextChunk_ = 0;
  uint64_t chunksDone_ = 0;
  uint32_t freeLanes_ = 0;
  bool flushing_ = false;
  unsigned unitsRunning_ = 0;
  uint64_t phaseWritten_ = 0;
  uint64_t flushedThrough_ = 0;
  uint64_t flushStep_;
  uint64_t laneChunk_[32] = {};           // the chunk each lane serves
  static constexpr int kFlushToken = 32;  // lanes are tokens 0 .. 31
  static constexpr int kAsideToken = 33;
};

// Runs `work` on a worker of the I/O pool while this thread reports progress and watches the abort flag:
// a slow callback does not hold up the device, and a device that takes long (a flush of a big cache)
// does not silence the callback. The work polls the abort flag itself where it can stop early.
int ShredJob::RunAside(const std::function<int()>& work) {
  ResetEvent(helpersEnded_.get());
  {
    std::lock_guard<std::mutex> hold(unitLock_);
    aside_ = &work;
    asideClaimed_ = false;
    asideResult_ = 0;
  }
  if (!io_.Join(this)) return TVR_SHRED_INTERNAL_ERROR;
  bool abortSeen = false;
  while (WaitForSingleObject(helpersEnded_.get(), Tick()) == WAIT_TIMEOUT) {
    abortSeen = abortSeen || Aborted();
    Report(false);
    io_.Watch();
  }
  io_.Leave(this);
  int result = 0;
  {
    std::lock_guard<std::mutex> hold(unitLock_);
    aside_ = nullptr;
    result = asideResult_;
  }
  if (result == 0 && (abortSeen || Aborted())) return TVR_SHRED_ABORTED;
  return result;
}

// Called by a worker of the pool with its lock held: the aside work once, or in a phase a flush step
// when one is due, else the next chunk on a free lane (while the writes unflushed leave room).
int ShredJob::Claim() {
  std::lock_guard<std::mutex> hold(unitLock_);
  if (aside_ != nullptr) {
    if (asideClaimed_) return -1;
    asideClaimed_ = true;
    return kAsideToken;
  }
  if (stop_ || nextChunk_ >= chunks_) return -1;
  const bool writing = phase_ == Phase::Write;
  if (writing && !flushing_ && FlushDueLocked()) {
    flushing_ = true;
    ++unitsRunning_;
    return kFlushToken;
  }
  if (freeLanes_ == 0) return -1;
  if (writing && phaseWritten_ - flushedThrough_ >= 2 * flushStep_) return -1;
  int lane = 0;
  while ((freeLanes_ & (1u << lane)) == 0) ++lane;
  freeLanes_ &= ~(1u << lane);
  laneChunk_[lane] = nextChunk_++;
  ++unitsRunning_;
  return lane;
}

void ShredJob::Run(int token) noexcept {
  if (token == kAsideToken) {
    const int result = Guard(*aside_);
    {
      std::lock_guard<std::mutex> hold(unitLock_);
      asideResult_ = result;
    }
    SetEvent(helpersEnded_.get());
    return;
  }
  if (token == kFlushToken) {
    RunFlushStep();
  } else {
    RunChunk(static_cast<unsigned>(token), laneChunk_[token]);
  }
  UnitEnded();
}

// Stamps sectors with offset-dependent data in ascending order and reads them back: on a stick that
// wraps around, a later stamp lands on an earlier sector; on one that drops writes past its real size,
// the stamp is missing. Both show whatever fixed pattern the passes write. Runs on a helper thread.
int ShredJob::ProbeCapacity() {
  const uint32_t sector = target_.SectorSize();
  const std::vector<uint64_t> offsets = ProbeOffsets(target_.Size(), sector);
  uint8_t* buffer = probeMemory_.get();
  uint8_t* expected = buffer + probeBytes_;
  IoResult r;
  for (uint64_t offset : offsets) {
    if (Aborted()) return TVR_SHRED_ABORTED;
    keys_.Fill(kProbeStream, offset, buffer, sector);
    if (DWORD e = target_.StartWrite(0, offset, buffer, sector)) return ResultForWriteError(e);
    if (int code = WaitAlone(0, &r)) return code;
    if (r.error) return ResultForWriteError(r.error);
    if (r.transferred != sector) return TVR_SHRED_WRITE_ERROR;
  }
  if (DWORD e = FlushDevice()) return ResultForWriteError(e);
  if (DWORD e = target_.BeginVerify()) return ResultForReadError(e);
  int result = 0;
  for (uint64_t offset : offsets) {
    if (Aborted()) {
      result = TVR_SHRED_ABORTED;
      break;
    }
    if (DWORD e = target_.StartRead(0, offset, buffer, sector)) {
      result = ResultForReadError(e);
      break;
    }
    if ((result = WaitAlone(0, &r)) != 0) break;
    if (r.error) {
      result = ResultForReadError(r.error);
      break;
    }
    keys_.Fill(kProbeStream, offset, expected, sector);
    if (r.transferred != sector || std::memcmp(buffer, expected, sector) != 0) {
      Trace(L"capacity probe failed at offset " + Number(offset));
      result = TVR_SHRED_MEDIA_FAILURE;
      break;
    }
  }
  target_.EndVerify();
  return result;
}

// Waits for the probe's one request, polling the abort flag.
int ShredJob::WaitAlone(unsigned slot, IoResult* result) {
  if (target_.Wait(slot, 0, result)) return 0;
  IoPool::DeviceWait waiting;
  while (!target_.Wait(slot, settings_.pollMs, result)) {
    if (Aborted()) {
      target_.Cancel(slot);
      while (!target_.Wait(slot, INFINITE, result)) {
      }
      return TVR_SHRED_ABORTED;
    }
  }
  return 0;
}

int ShredJob::WritePass(const PassPattern& pass) {
  if (int code = RunPhase(Phase::Write, pass)) return code;
  // What the flushes behind the lanes left: at most two flush steps.
  return RunAside([this] {
    DWORD e = FlushDevice();
    return e ? ResultForWriteError(e) : 0;
  });
}

int ShredJob::VerifyPass(const PassPattern& pass) {
  if (DWORD e = target_.BeginVerify()) return ResultForReadError(e);
  int code = RunPhase(Phase::Read, pass);
  target_.EndVerify();
  return code;
}

// Has the pool's workers serve the lanes (and, for a write pass, the flush steps) over every chunk of
// the target and returns once none is left with a request in flight; meanwhile this thread reports
// progress and watches the abort flag.
int ShredJob::RunPhase(Phase phase, const PassPattern& pass) {
  ++phaseSerial_;
  result_ = 0;
  stop_ = false;
  const bool writing = phase == Phase::Write;
  // A fixed pattern is written from each lane's own chunk, filled once a pass (its buffer is lent
  // anyway; sticks erased with bytes of their own would otherwise need a chunk each more). A three-byte
  // pattern is checked against a reference that every erasure checking it shares.
  reference_.reset();
  if (!writing && pass.kind == PassKind::Fixed && pass.period == 3) {
    reference_ = SharedFixedChunk(pass, BufferBytes() + 3);
    if (!reference_) return TVR_SHRED_INTERNAL_ERROR;
  }
  if (int code = LendBuffers()) return code;
  struct LeaseEnd {
    ShredJob& job;
    ~LeaseEnd() {
      job.lease_.Release();
      job.reference_.reset();
    }
  } leaseEnd{*this};
  {
    std::lock_guard<std::mutex> hold(unitLock_);
    phase_ = phase;
    pass_ = &pass;
    nextChunk_ = 0;
    chunksDone_ = 0;
    freeLanes_ = phaseThreads_ >= 32 ? ~0u : (1u << phaseThreads_) - 1;
    flushing_ = false;
    unitsRunning_ = 0;
    phaseWritten_ = 0;
    flushedThrough_ = 0;
  }
  if (laneThreads_ == 0) {
    Lane(0, phase, pass, true);
    return result_;
  }
  ResetEvent(helpersEnded_.get());
  if (!io_.Join(this)) return TVR_SHRED_INTERNAL_ERROR;
  while (!PhaseOver()) {
    WaitForSingleObject(helpersEnded_.get(), Tick());
    if (Aborted()) Fail(TVR_SHRED_ABORTED);
    Report(false);
    io_.Watch();
  }
  io_.Leave(this);
  Report(false);
  return result_;
}

// Every chunk done, or the phase stopped, and no unit of it running: nothing more is claimed then.
bool ShredJob::PhaseOver() {
  std::lock_guard<std::mutex> hold(unitLock_);
  return unitsRunning_ == 0 && (stop_ || chunksDone_ == chunks_);
}

void ShredJob::UnitEnded() {
  bool over = false;
  {
    std::lock_guard<std::mutex> hold(unitLock_);
    over = --unitsRunning_ == 0 && (stop_ || chunksDone_ == chunks_);
  }
  if (over) SetEvent(helpersEnded_.get());
}

// One chunk on a worker of the pool; the lane is free again afterwards.
void ShredJob::RunChunk(unsigned lane, uint64_t chunk) {
  try {
    if (Aborted()) Fail(TVR_SHRED_ABORTED);
    if (!stop_) {
      if (int code = Transfer(lane, phase_, *pass_, chunk, false)) {
        Fail(code);
      } else {
        doneBytes_ += LengthOf(chunk);
        if (phase_ == Phase::Write) Written(LengthOf(chunk));
      }
    }
  } catch (...) {
    Trace(L"a lane stopped on an internal error");
    Fail(TVR_SHRED_INTERNAL_ERROR);
  }
  std::lock_guard<std::mutex> hold(unitLock_);
  ++chunksDone_;
  freeLanes_ |= 1u << lane;
}

void ShredJob::RunFlushStep() {
  try {
    if (int code = FlushIfDue()) Fail(code);
  } catch (...) {
    Trace(L"a flush step stopped on an internal error");
    Fail(TVR_SHRED_INTERNAL_ERROR);
  }
  std::lock_guard<std::mutex> hold(unitLock_);
  flushing_ = false;
}

// The phase's chunk buffers from the pool: as many as it lends now, one at least. While it has no room,
// this thread waits, reporting progress and watching the abort flag.
int ShredJob::LendBuffers() {
  // A target smaller than a chunk needs buffers only as large as itself, and no more lanes than chunks.
  const uint32_t bytes = BufferBytes();
  const unsigned wanted = static_cast<unsigned>(std::min<uint64_t>(lanes_, chunks_));
  lease_ = pool_.Acquire(bytes, wanted, Tick(), [this] {
    Report(false);
    return !Aborted();
  });
  if (lease_.Count() == 0) return Aborted() ? TVR_SHRED_ABORTED : TVR_SHRED_INTERNAL_ERROR;
  phaseThreads_ = laneThreads_ == 0 ? 0 : std::min(laneThreads_, lease_.Count());
  return 0;
}

// The one lane of a job without lane threads, on the job's own thread: it flushes in steps itself.
void ShredJob::Lane(unsigned lane, Phase phase, const PassPattern& pass, bool reports) {
  try {
    for (;;) {
      if (Aborted()) Fail(TVR_SHRED_ABORTED);
      if (stop_) return;
      if (phase == Phase::Write) {
        if (int code = FlushIfDue()) {
          Fail(code);
          return;
        }
      }
      const uint64_t chunk = nextChunk_++;
      if (chunk >= chunks_) return;
      if (int code = Transfer(lane, phase, pass, chunk, reports)) {
        Fail(code);
        return;
      }
      doneBytes_ += LengthOf(chunk);
      if (phase == Phase::Write) Written(LengthOf(chunk));
      if (reports) Report(false);
    }
  } catch (...) {
    Trace(L"a lane stopped on an internal error");
    Fail(TVR_SHRED_INTERNAL_ERROR);
  }
}

// Flushes once a whole step has been written since the last flush, and learns from how long that took
// how much to write before the next; 0, or the result of a failed flush.
int ShredJob::FlushIfDue() {
  uint64_t mark = 0;
  uint64_t bytes = 0;
  {
    std::lock_guard<std::mutex> hold(unitLock_);
    if (!FlushDueLocked()) return 0;
    mark = phaseWritten_;
    bytes = mark - flushedThrough_;
  }
  const uint64_t start = Now();
  if (DWORD e = FlushDevice()) return ResultForWriteError(e);
  const uint64_t ms = std::max<uint64_t>(1, Now() - start);
  {
    std::lock_guard<std::mutex> hold(unitLock_);
    flushedThrough_ = mark;
    flushStep_ = ClampedFlushStep(bytes * settings_.flushTargetMs / ms);
  }
  return 0;
}

void ShredJob::Written(uint32_t bytes) {
  std::lock_guard<std::mutex> hold(unitLock_);
  phaseWritten_ += bytes;
}

// One chunk of the phase on the lane's slot; 0 or the job's result.
int ShredJob::Transfer(unsigned lane, Phase phase, const PassPattern& pass, uint64_t chunk, bool reports) {
  const uint64_t offset = OffsetOf(chunk);
  const uint32_t length = LengthOf(chunk);
  IoResult r;
  if (phase == Phase::Write) {
    FillChunk(lane, pass, chunk);
    if (DWORD e = target_.StartWrite(lane, offset, Buffer(lane), length)) return ResultForWriteError(e);
    if (!AwaitRequest(lane, &r, reports)) return TVR_SHRED_ABORTED;
    if (r.error) return ResultForWriteError(r.error);
    return r.transferred == length ? 0 : TVR_SHRED_WRITE_ERROR;
  }
  fixedFill_[lane].phaseSerial = 0;  // the read overwrites whatever pattern the buffer held
  if (DWORD e = target_.StartRead(lane, offset, Buffer(lane), length)) return ResultForReadError(e);
  if (!AwaitRequest(lane, &r, reports)) return TVR_SHRED_ABORTED;
  if (r.error) return ResultForReadError(r.error);
  if (r.transferred != length) return TVR_SHRED_MEDIA_FAILURE;
  if (!ChunkMatches(lane, pass, chunk)) {
    Trace(L"verification mismatch in the chunk at offset " + Number(offset));
    return TVR_SHRED_MEDIA_FAILURE;
  }
  return 0;
}

// Waits for the lane's request. Once the phase is to stop (an abort, or another lane's failure), the
// request is cancelled and still waited for, so that none outlives the job; false then.
bool ShredJob::AwaitRequest(unsigned slot, IoResult* result, bool reports) {
  // A request that ended inside its call (any file under Wine) holds no worker of the pool waiting.
  if (target_.Wait(slot, 0, result)) return true;
  IoPool::DeviceWait waiting;
  while (!target_.Wait(slot, settings_.pollMs, result)) {
    if (reports) Report(false);
    if (Aborted()) Fail(TVR_SHRED_ABORTED);
    if (stop_) {
      target_.Cancel(slot);
      while (!target_.Wait(slot, INFINITE, result)) {
      }
      return false;
    }
  }
  return true;
}

void ShredJob::FillChunk(unsigned lane, const PassPattern& pass, uint64_t chunk) {
  const uint64_t offset = OffsetOf(chunk);
  const uint32_t length = LengthOf(chunk);
  FixedFill& fill = fixedFill_[lane];
  if (pass.kind == PassKind::Fixed) {
    const unsigned phase = static_cast<unsigned>(offset % pass.period);
    if (fill.phaseSerial == phaseSerial_ && fill.phase == phase && fill.length >= length) return;
    fill = FixedFill{phaseSerial_, phase, length};
  } else {
    fill.phaseSerial = 0;
  }
  FillPass(pass, keys_, offset, Buffer(lane), length);
}

// A fixed pattern is compared with the reference chunk; a random stream is recomputed against the data
// as it is compared, in one pass over the chunk.
bool ShredJob::ChunkMatches(unsigned lane, const PassPattern& pass, uint64_t chunk) const {
  const uint64_t offset = OffsetOf(chunk);
  const uint32_t length = LengthOf(chunk);
  const uint8_t* data = Buffer(lane);
  if (pass.kind == PassKind::Fixed) {
    if (pass.period == 1) return AllBytesAre(data, length, pass.bytes[0]);
    return SameBytes(data, Reference() + offset % pass.period, length);
  }
  return keys_.Matches(pass.stream, offset, data, length, pass.kind == PassKind::Complement);
}

}  // namespace

int ResultForWriteError(DWORD error) {
  if (error == ERROR_WRITE_PROTECT) return TVR_SHRED_WRITE_PROTECTED;
  if (error == ERROR_ACCESS_DENIED) return TVR_SHRED_ACCESS_DENIED;
  return TVR_SHRED_WRITE_ERROR;
}

int ResultForReadError(DWORD error) {
  if (IsRemoval(error)) return TVR_SHRED_WRITE_ERROR;
  if (error == ERROR_ACCESS_DENIED) return TVR_SHRED_ACCESS_DENIED;
  return TVR_SHRED_MEDIA_FAILURE;
}

std::vector<uint64_t> ProbeOffsets(uint64_t size, uint32_t sectorSize) {
  std::vector<uint64_t> offsets;
  const uint64_t sectors = size / sectorSize;
  if (sectors == 0) return offsets;
  constexpr uint64_t kSpread = 64;
  for (uint64_t k = 0; k < kSpread; ++k) offsets.push_back(sectors * k / kSpread * sectorSize);
  for (uint64_t s = 1; s < sectors; s *= 2) offsets.push_back(s * sectorSize);
  offsets.push_back((sectors - 1) * sectorSize);
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

int RunShredJob(BlockTarget& target, const std::vector<PassPattern>& passes, const KeyStream& keys,
                const volatile unsigned char* abortFlag, const JobHooks& hooks, const JobSettings& settings) {
  if (passes.empty()) return TVR_SHRED_UNKNOWN_ALGORITHM;
  const uint64_t size = target.Size();
  if (size == 0) return TVR_SHRED_REFUSED_DISK;  // nothing to erase (an empty file), and nothing to verify
  if (settings.chunkBytes == 0 || settings.chunkBytes % target.SectorSize() != 0 || settings.chunkBytes % 64 != 0 ||
      target.SlotCount() == 0) {
    return TVR_SHRED_INTERNAL_ERROR;
  }
  ShredJob job(target, keys, abortFlag, hooks, settings, size * passes.size() * 2);
  if (!job.Allocate()) return TVR_SHRED_INTERNAL_ERROR;
  job.ReportNow();
  if (int code = job.Probe()) return code;
  if (hooks.probed) hooks.probed();
  const unsigned count = static_cast<unsigned>(passes.size());
  for (unsigned i = 0; i < count; ++i) {
    if (int code = job.WritePass(passes[i])) return code;
    if (hooks.passWritten) hooks.passWritten(i, count, passes[i]);
    if (int code = job.VerifyPass(passes[i])) return code;
  }
  job.ReportNow();
  return TVR_SHRED_OK;
}

}  // namespace velmorad
