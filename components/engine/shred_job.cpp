#include "components/engine/shred_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "components/engine/TVRVelmorad.h"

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
        slotOffset_(target.SlotCount()),
        slotLength_(target.SlotCount()),
        busy_(target.SlotCount(), false) {}

  bool Allocate() {
    const size_t bytes = size_t(settings_.chunkBytes) * (target_.SlotCount() + 1);
    buffers_.reset(static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)));
    return buffers_ != nullptr;
  }

  int Probe();
  int WritePass(const PassPattern& pass);
  int VerifyPass(const PassPattern& pass);
  void ReportNow() { Report(true); }

 private:
  uint64_t Now() const { return hooks_.clockMs ? hooks_.clockMs() : GetTickCount64(); }
  bool Aborted() const { return abort_ != nullptr && *abort_ != 0; }
  uint8_t* SlotBuffer(unsigned slot) { return buffers_.get() + size_t(slot) * settings_.chunkBytes; }
  uint8_t* Scratch() { return SlotBuffer(target_.SlotCount()); }

  void Report(bool force) {
    const uint64_t now = Now();
    if (!force && now - lastReportMs_ < settings_.reportIntervalMs) return;
    lastReportMs_ = now;
    if (hooks_.progress) hooks_.progress(meter_.Report(now));
  }

  int RunPhase(Phase phase, const PassPattern& pass);
  int Finish(unsigned slot, Phase phase, const PassPattern* pass);
  int StopInFlight(int result);
  int WaitSync(unsigned slot, Phase phase, IoResult* result);

  BlockTarget& target_;
  const KeyStream& keys_;
  const volatile unsigned char* abort_;
  const JobHooks& hooks_;
  JobSettings settings_;
  ProgressMeter meter_;
  PageBuffer buffers_;
  std::vector<uint64_t> slotOffset_;
  std::vector<uint32_t> slotLength_;
  std::vector<bool> busy_;
  uint64_t lastReportMs_ = 0;
};

// Stamps sectors with offset-dependent data in ascending order and reads them back: on a stick that
// wraps around, a later stamp lands on an earlier sector; on one that drops writes past its real size,
// the stamp is missing. Both show whatever fixed pattern the passes write.
int ShredJob::Probe() {
  const uint32_t sector = target_.SectorSize();
  const std::vector<uint64_t> offsets = ProbeOffsets(target_.Size(), sector);
  uint8_t* buffer = SlotBuffer(0);
  IoResult r;
  for (uint64_t offset : offsets) {
    if (Aborted()) return TVR_SHRED_ABORTED;
    keys_.Fill(kProbeStream, offset, buffer, sector);
    if (DWORD e = target_.StartWrite(0, offset, buffer, sector)) return ResultForWriteError(e);
    if (int code = WaitSync(0, Phase::Write, &r)) return code;
    if (r.error) return ResultForWriteError(r.error);
    if (r.transferred != sector) return TVR_SHRED_WRITE_ERROR;
  }
  if (DWORD e = target_.Flush()) return ResultForWriteError(e);
  if (DWORD e = target_.BeginVerify()) return ResultForReadError(e);
  int result = 0;
  for (uint64_t offset : offsets) {
    if (Aborted()) { result = TVR_SHRED_ABORTED; break; }
    if (DWORD e = target_.StartRead(0, offset, buffer, sector)) { result = ResultForReadError(e); break; }
    if ((result = WaitSync(0, Phase::Read, &r)) != 0) break;
    if (r.error) { result = ResultForReadError(r.error); break; }
    keys_.Fill(kProbeStream, offset, Scratch(), sector);
    if (r.transferred != sector || std::memcmp(buffer, Scratch(), sector) != 0) {
      std::printf("Velmorad: capacity probe failed at offset %llu\n", static_cast<unsigned long long>(offset));
      result = TVR_SHRED_MEDIA_FAILURE;
      break;
    }
  }
  target_.EndVerify();
  return result;
}

// Waits for one request on its own (the probe's), polling the abort flag.
int ShredJob::WaitSync(unsigned slot, Phase, IoResult* result) {
  while (!target_.Wait(slot, settings_.pollMs, result)) {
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
  if (int code = RunPhase(Phase::Write, pass)) return code;
  if (DWORD e = target_.Flush()) return ResultForWriteError(e);
  return 0;
}

int ShredJob::VerifyPass(const PassPattern& pass) {
  if (DWORD e = target_.BeginVerify()) return ResultForReadError(e);
  int code = RunPhase(Phase::Read, pass);
  target_.EndVerify();
  return code;
}

int ShredJob::RunPhase(Phase phase, const PassPattern& pass) {
  const uint64_t size = target_.Size();
  const unsigned slots = target_.SlotCount();
  unsigned next = 0;
  for (uint64_t offset = 0; offset < size; offset += settings_.chunkBytes, next = (next + 1) % slots) {
    if (Aborted()) return StopInFlight(TVR_SHRED_ABORTED);
    if (busy_[next]) {
      if (int code = Finish(next, phase, &pass)) return StopInFlight(code);
    }
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(settings_.chunkBytes, size - offset));
    uint8_t* buffer = SlotBuffer(next);
    DWORD e;
    if (phase == Phase::Write) {
      FillPass(pass, keys_, offset, buffer, length);
      e = target_.StartWrite(next, offset, buffer, length);
    } else {
      e = target_.StartRead(next, offset, buffer, length);
    }
    if (e) return StopInFlight(phase == Phase::Write ? ResultForWriteError(e) : ResultForReadError(e));
    busy_[next] = true;
    slotOffset_[next] = offset;
    slotLength_[next] = length;
  }
  // Drain in the order the requests were issued.
  for (unsigned i = 0; i < slots; ++i) {
    unsigned slot = (next + i) % slots;
    if (!busy_[slot]) continue;
    if (int code = Finish(slot, phase, &pass)) return StopInFlight(code);
  }
  return 0;
}

// Waits for the slot's request and accounts for it; a read is compared with what the pass wrote there.
int ShredJob::Finish(unsigned slot, Phase phase, const PassPattern* pass) {
  IoResult r;
  while (!target_.Wait(slot, settings_.pollMs, &r)) {
    if (Aborted()) return TVR_SHRED_ABORTED;
    Report(false);
  }
  busy_[slot] = false;
  const uint32_t length = slotLength_[slot];
  if (phase == Phase::Write) {
    if (r.error) return ResultForWriteError(r.error);
    if (r.transferred != length) return TVR_SHRED_WRITE_ERROR;
  } else {
    if (r.error) return ResultForReadError(r.error);
    if (r.transferred != length) return TVR_SHRED_MEDIA_FAILURE;
    FillPass(*pass, keys_, slotOffset_[slot], Scratch(), length);
    if (std::memcmp(SlotBuffer(slot), Scratch(), length) != 0) {
      std::printf("Velmorad: verification mismatch in the chunk at offset %llu\n",
                  static_cast<unsigned long long>(slotOffset_[slot]));
      return TVR_SHRED_MEDIA_FAILURE;
    }
  }
  meter_.Add(length, Now());
  Report(false);
  return 0;
}

// Ends the phase early: cancels what is in flight and waits for every request, so that no write
// outlives the job.
int ShredJob::StopInFlight(int result) {
  target_.CancelAll();
  IoResult ignored;
  for (unsigned slot = 0; slot < busy_.size(); ++slot) {
    if (!busy_[slot]) continue;
    while (!target_.Wait(slot, INFINITE, &ignored)) {
    }
    busy_[slot] = false;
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
  ShredJob job(target, keys, abortFlag, hooks, settings, size * passes.size() * 2);
  if (!job.Allocate()) return TVR_SHRED_INTERNAL_ERROR;
  job.ReportNow();
  if (int code = job.Probe()) return code;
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
