#include "components/engine/shred_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "components/engine/TVRVelmorad.h"
#include "components/engine/chunk_workers.h"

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

// Buffers beyond the requests in flight: the helpers fill (or check) these while the device works.
constexpr unsigned kSpareBuffers = 4;
// How many chunks ahead of the next write the helpers fill: enough to keep the device busy, few enough
// that the data is still in the processor's cache when the write copies or sends it.
constexpr unsigned kFillAhead = 2;

bool AllBytesAre(const uint8_t* data, size_t length, uint8_t value) {
  uint64_t pattern;
  std::memset(&pattern, value, sizeof pattern);
  uint64_t diff = 0;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, 8);
    diff |= w ^ pattern;
  }
  for (; i < length; ++i) diff |= data[i] ^ value;
  return diff == 0;
}
constexpr uint32_t kCheckPiece = 64 * 1024;

class ShredJob {
 public:
  ShredJob(BlockTarget& target, const KeyStream& keys, const volatile unsigned char* abortFlag,
           const JobHooks& hooks, const JobSettings& settings, uint64_t totalBytes)
      : target_(target),
        keys_(keys),
        abort_(abortFlag),
        hooks_(hooks),
        settings_(settings),
        meter_(totalBytes, Now()),
        slots_(target.SlotCount()),
        buffers_(slots_ + kSpareBuffers),
        chunks_((target.Size() + settings.chunkBytes - 1) / settings.chunkBytes),
        fixedFill_(buffers_),
        workers_(settings.helperThreads, buffers_) {}

  bool Allocate() {
    // Layout: the chunk buffers, a reference chunk for fixed patterns (three bytes longer, so that a
    // chunk of any phase of a three-byte pattern lies inside it), one check piece per buffer.
    const size_t bytes = size_t(settings_.chunkBytes) * (buffers_ + 1) + 4096 + size_t(kCheckPiece) * buffers_;
    memory_.reset(static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)));
    return memory_ != nullptr;
  }

  int Probe();
  int WritePass(const PassPattern& pass);
  int VerifyPass(const PassPattern& pass);
  void ReportNow() { Report(true); }

 private:
  uint64_t Now() const { return hooks_.clockMs ? hooks_.clockMs() : GetTickCount64(); }
  bool Aborted() const { return abort_ != nullptr && *abort_ != 0; }
  uint8_t* Buffer(unsigned b) const { return memory_.get() + size_t(b) * settings_.chunkBytes; }
  uint8_t* Reference() const { return Buffer(buffers_); }
  uint8_t* CheckPiece(unsigned b) const {
    return Reference() + settings_.chunkBytes + 4096 + size_t(b) * kCheckPiece;
  }
  uint64_t OffsetOf(uint64_t chunk) const { return chunk * settings_.chunkBytes; }
  uint32_t LengthOf(uint64_t chunk) const {
    return static_cast<uint32_t>(std::min<uint64_t>(settings_.chunkBytes, target_.Size() - OffsetOf(chunk)));
  }
  unsigned SlotOf(uint64_t chunk) const { return static_cast<unsigned>(chunk % slots_); }

  void Report(bool force) {
    const uint64_t now = Now();
    if (!force && now - lastReportMs_ < settings_.reportIntervalMs) return;
    lastReportMs_ = now;
    if (hooks_.progress) hooks_.progress(meter_.Report(now));
  }

  int WriteChunks(const PassPattern& pass);
  int ReadChunks(const PassPattern& pass);
  void StartPhase();
  unsigned TakeBuffer(uint64_t chunk);
  bool ReclaimChecked(bool wait);
  void SubmitFill(const PassPattern& pass, uint64_t chunk, unsigned buffer);
  void SubmitCheck(const PassPattern& pass, uint64_t chunk, unsigned buffer);
  bool ChunkMatches(const PassPattern& pass, uint64_t chunk, unsigned buffer) const;
  int FinishOldest(Phase phase, const PassPattern& pass);
  int FinishEnded(Phase phase, const PassPattern& pass);
  int Account(Phase phase, const PassPattern& pass, const IoResult& result);
  int Stop(int result);
  int WaitAlone(unsigned slot, IoResult* result);

  BlockTarget& target_;
  const KeyStream& keys_;
  const volatile unsigned char* abort_;
  const JobHooks& hooks_;
  JobSettings settings_;
  ProgressMeter meter_;
  const unsigned slots_;
  const unsigned buffers_;
  const uint64_t chunks_;
  PageBuffer memory_;
  uint64_t lastReportMs_ = 0;
  // Chunks of the running phase whose request has started, and whose request has ended (in order).
  uint64_t issued_ = 0;
  uint64_t finished_ = 0;
  // What each buffer already holds of a fixed pattern, so a pass fills it once (per phase of a
  // three-byte pattern) rather than for every chunk. Touched only by the work on that buffer.
  struct FixedFill {
    unsigned phaseSerial = 0;  // 0: nothing reusable
    unsigned phase = 0;
    uint32_t length = 0;
  };
  std::vector<FixedFill> fixedFill_;
  unsigned phaseSerial_ = 0;
  // The buffer pool of the running phase: free buffers (the last freed on top), the buffer of each
  // chunk that holds one (by chunk modulo the buffer count), and the buffers being checked, oldest first.
  std::vector<unsigned> free_;
  std::vector<unsigned> chunkBuffer_ = std::vector<unsigned>(buffers_);
  std::deque<unsigned> checking_;
  bool sharedWriteBuffer_ = false;
  ChunkWorkers workers_;  // last: its threads end before the buffers they use go
};

// Stamps sectors with offset-dependent data in ascending order and reads them back: on a stick that
// wraps around, a later stamp lands on an earlier sector; on one that drops writes past its real size,
// the stamp is missing. Both show whatever fixed pattern the passes write.
int ShredJob::Probe() {
  const uint32_t sector = target_.SectorSize();
  const std::vector<uint64_t> offsets = ProbeOffsets(target_.Size(), sector);
  uint8_t* buffer = Buffer(0);
  uint8_t* expected = Reference();
  IoResult r;
  for (uint64_t offset : offsets) {
    if (Aborted()) return TVR_SHRED_ABORTED;
    keys_.Fill(kProbeStream, offset, buffer, sector);
    if (DWORD e = target_.StartWrite(0, offset, buffer, sector)) return ResultForWriteError(e);
    if (int code = WaitAlone(0, &r)) return code;
    if (r.error) return ResultForWriteError(r.error);
    if (r.transferred != sector) return TVR_SHRED_WRITE_ERROR;
  }
  if (DWORD e = target_.Flush()) return ResultForWriteError(e);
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
      std::printf("Velmorad: capacity probe failed at offset %llu\n", static_cast<unsigned long long>(offset));
      result = TVR_SHRED_MEDIA_FAILURE;
      break;
    }
  }
  target_.EndVerify();
  return result;
}

// Waits for the probe's one request, polling the abort flag.
int ShredJob::WaitAlone(unsigned slot, IoResult* result) {
  Report(false);
  while (!target_.Wait(slot, settings_.pollMs, result)) {
    Report(false);
    if (Aborted()) {
      target_.CancelAll();
      while (!target_.Wait(slot, INFINITE, result)) {
      }
      return TVR_SHRED_ABORTED;
    }
  }
  return 0;
}

int ShredJob::WritePass(const PassPattern& pass) {
  if (int code = WriteChunks(pass)) return code;
  if (DWORD e = target_.Flush()) return ResultForWriteError(e);
  return 0;
}

int ShredJob::VerifyPass(const PassPattern& pass) {
  if (DWORD e = target_.BeginVerify()) return ResultForReadError(e);
  int code = ReadChunks(pass);
  target_.EndVerify();
  return code;
}

void ShredJob::SubmitFill(const PassPattern& pass, uint64_t chunk, unsigned b) {
  const unsigned serial = phaseSerial_;
  workers_.Submit(b, [this, &pass, chunk, b, serial] {
    const uint64_t offset = OffsetOf(chunk);
    const uint32_t length = LengthOf(chunk);
    FixedFill& fill = fixedFill_[b];
    if (pass.kind == PassKind::Fixed) {
      const unsigned phase = static_cast<unsigned>(offset % pass.period);
      if (fill.phaseSerial == serial && fill.phase == phase && fill.length >= length) return true;
      fill = FixedFill{serial, phase, length};
    } else {
      fill.phaseSerial = 0;
    }
    FillPass(pass, keys_, offset, Buffer(b), length);
    return true;
  });
}

void ShredJob::SubmitCheck(const PassPattern& pass, uint64_t chunk, unsigned b) {
  fixedFill_[b].phaseSerial = 0;  // the read overwrote whatever pattern the buffer held
  workers_.Submit(b, [this, &pass, chunk, b] {
    if (ChunkMatches(pass, chunk, b)) return true;
    std::printf("Velmorad: verification mismatch in the chunk at offset %llu\n",
                static_cast<unsigned long long>(OffsetOf(chunk)));
    return false;
  });
  checking_.push_back(b);
}

// Takes back the buffers whose checks have ended, oldest first; with `wait`, waits for at least one.
// False once a check has found a mismatch.
bool ShredJob::ReclaimChecked(bool wait) {
  bool ok = true;
  while (!checking_.empty()) {
    const unsigned b = checking_.front();
    if (!wait && !workers_.Done(b)) break;
    ok = workers_.Collect(b) && ok;
    checking_.pop_front();
    free_.push_back(b);
    wait = false;
  }
  return ok;
}

// The buffer freed last is the one most likely still in the processor's cache.
unsigned ShredJob::TakeBuffer(uint64_t chunk) {
  const unsigned b = free_.back();
  free_.pop_back();
  chunkBuffer_[chunk % buffers_] = b;
  return b;
}

void ShredJob::StartPhase() {
  ++phaseSerial_;
  issued_ = finished_ = 0;
  free_.clear();
  for (unsigned b = buffers_; b-- > 0;) free_.push_back(b);
  checking_.clear();
}

// A fixed pattern is compared with the reference chunk; a random stream is recomputed in pieces
// small enough to stay in the processor's cache.
bool ShredJob::ChunkMatches(const PassPattern& pass, uint64_t chunk, unsigned b) const {
  const uint64_t offset = OffsetOf(chunk);
  const uint32_t length = LengthOf(chunk);
  const uint8_t* data = Buffer(b);
  if (pass.kind == PassKind::Fixed) {
    if (pass.period == 1) return AllBytesAre(data, length, pass.bytes[0]);
    return std::memcmp(data, Reference() + offset % pass.period, length) == 0;
  }
  uint8_t* piece = CheckPiece(b);
  for (uint32_t at = 0; at < length; at += kCheckPiece) {
    const uint32_t n = std::min(kCheckPiece, length - at);
    FillPass(pass, keys_, offset + at, piece, n);
    if (std::memcmp(data + at, piece, n) != 0) return false;
  }
  return true;
}

// Chunks are filled by the helpers a little ahead of the writes, while up to one request per slot is
// in flight; a buffer goes back to the pool when its write has ended.
int ShredJob::WriteChunks(const PassPattern& pass) {
  StartPhase();
  // A one-byte pattern is the same in every chunk: all writes of the pass share one buffer.
  sharedWriteBuffer_ = pass.kind == PassKind::Fixed && pass.period == 1;
  if (sharedWriteBuffer_) std::memset(Reference(), pass.bytes[0], settings_.chunkBytes);
  uint64_t filled = 0;
  auto fillAhead = [&](uint64_t next) {
    for (; !sharedWriteBuffer_ && filled < chunks_ && filled <= next + kFillAhead && !free_.empty(); ++filled) {
      SubmitFill(pass, filled, TakeBuffer(filled));
    }
  };
  for (uint64_t c = 0; c < chunks_; ++c) {
    if (Aborted()) return Stop(TVR_SHRED_ABORTED);
    if (issued_ - finished_ == slots_) {
      if (int code = FinishOldest(Phase::Write, pass)) return Stop(code);
    }
    fillAhead(c);
    if (!sharedWriteBuffer_ && filled <= c) return Stop(TVR_SHRED_INTERNAL_ERROR);  // the pool ran dry
    uint8_t* data = Reference();
    if (!sharedWriteBuffer_) {
      const unsigned b = chunkBuffer_[c % buffers_];
      workers_.Collect(b);
      data = Buffer(b);
    }
    if (DWORD e = target_.StartWrite(SlotOf(c), OffsetOf(c), data, LengthOf(c))) {
      return Stop(ResultForWriteError(e));
    }
    ++issued_;
    if (int code = FinishEnded(Phase::Write, pass)) return Stop(code);
  }
  while (finished_ < issued_) {
    if (int code = FinishOldest(Phase::Write, pass)) return Stop(code);
  }
  return 0;
}

// A chunk of a random pass read back is handed to a helper to check and its buffer returns to the pool
// once that check has passed; a fixed pattern is checked as each read ends (see Account).
int ShredJob::ReadChunks(const PassPattern& pass) {
  StartPhase();
  if (pass.kind == PassKind::Fixed && pass.period == 3) FillPass(pass, keys_, 0, Reference(), settings_.chunkBytes + 3);
  for (uint64_t c = 0; c < chunks_; ++c) {
    if (Aborted()) return Stop(TVR_SHRED_ABORTED);
    if (issued_ - finished_ == slots_) {
      if (int code = FinishOldest(Phase::Read, pass)) return Stop(code);
    }
    if (!ReclaimChecked(free_.empty())) return Stop(TVR_SHRED_MEDIA_FAILURE);
    const unsigned b = TakeBuffer(c);
    if (DWORD e = target_.StartRead(SlotOf(c), OffsetOf(c), Buffer(b), LengthOf(c))) {
      return Stop(ResultForReadError(e));
    }
    ++issued_;
    if (int code = FinishEnded(Phase::Read, pass)) return Stop(code);
  }
  while (finished_ < issued_) {
    if (int code = FinishOldest(Phase::Read, pass)) return Stop(code);
  }
  bool matched = true;
  while (!checking_.empty()) matched = ReclaimChecked(true) && matched;
  return matched ? 0 : TVR_SHRED_MEDIA_FAILURE;
}

// Accounts for every request that has already ended, oldest first, without waiting: their buffers
// return to the pool (or go to be checked) at once. Wine, for one, ends file requests within the call.
int ShredJob::FinishEnded(Phase phase, const PassPattern& pass) {
  IoResult r;
  while (finished_ < issued_ && target_.Wait(SlotOf(finished_), 0, &r)) {
    if (int code = Account(phase, pass, r)) return code;
  }
  return 0;
}

// Waits for the oldest request in flight and accounts for it.
int ShredJob::FinishOldest(Phase phase, const PassPattern& pass) {
  IoResult r;
  while (!target_.Wait(SlotOf(finished_), settings_.pollMs, &r)) {
    if (Aborted()) return TVR_SHRED_ABORTED;
    Report(false);
  }
  return Account(phase, pass, r);
}

// A request has ended: checks its result; a chunk read back goes to be checked.
int ShredJob::Account(Phase phase, const PassPattern& pass, const IoResult& r) {
  const uint64_t chunk = finished_++;
  const uint32_t length = LengthOf(chunk);
  const unsigned b = chunkBuffer_[chunk % buffers_];
  if (phase == Phase::Write) {
    if (r.error) return ResultForWriteError(r.error);
    if (r.transferred != length) return TVR_SHRED_WRITE_ERROR;
    if (!sharedWriteBuffer_) free_.push_back(b);
  } else {
    if (r.error) return ResultForReadError(r.error);
    if (r.transferred != length) return TVR_SHRED_MEDIA_FAILURE;
    if (pass.kind == PassKind::Fixed) {
      // A fixed pattern costs little to check: it is checked here, while the data is in this
      // processor's cache, rather than moved to a helper's.
      if (!ChunkMatches(pass, chunk, b)) {
        std::printf("Velmorad: verification mismatch in the chunk at offset %llu\n",
                    static_cast<unsigned long long>(OffsetOf(chunk)));
        return TVR_SHRED_MEDIA_FAILURE;
      }
      free_.push_back(b);
    } else {
      SubmitCheck(pass, chunk, b);
    }
  }
  meter_.Add(length, Now());
  Report(false);
  return 0;
}

// Ends the phase early: lets the helpers finish, cancels what is in flight and waits for every request,
// so that no write outlives the job.
int ShredJob::Stop(int result) {
  workers_.Drain();
  target_.CancelAll();
  IoResult ignored;
  for (; finished_ < issued_; ++finished_) {
    while (!target_.Wait(SlotOf(finished_), INFINITE, &ignored)) {
    }
  }
  return result;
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
  if (size == 0) return TVR_SHRED_MEDIA_FAILURE;
  if (settings.chunkBytes == 0 || settings.chunkBytes % target.SectorSize() != 0 || settings.chunkBytes % 64 != 0 ||
      target.SlotCount() == 0) {
    return TVR_SHRED_INTERNAL_ERROR;
  }
  JobSettings resolved = settings;
  if (resolved.helperThreads < 0) resolved.helperThreads = static_cast<int>(ChunkWorkers::DefaultThreads());
  ShredJob job(target, keys, abortFlag, hooks, resolved, size * passes.size() * 2);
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
