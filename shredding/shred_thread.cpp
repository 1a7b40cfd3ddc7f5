#include "shredding/shred_thread.h"

#include "framework/trace.h"
#include "messaging/window_messages.h"

namespace shredding {

CTVRRMShredThread::CTVRRMShredThread(HWND dialogWindow, discovery::DriveRecordPtr record, ErasureJob job,
                                     std::shared_ptr<const EngineLibrary> engine, ProgressSink progress,
                                     framework::WorkerRegistry::Ticket ticket)
    : dialogWindow_(dialogWindow),
      record_(std::move(record)),
      job_(std::move(job)),
      engine_(std::move(engine)),
      progress_(progress),
      ticket_(std::move(ticket)) {}

BOOL CTVRRMShredThread::InitInstance() {
  const int result = RunEngine();
  framework::Trace(L"DeviceNumber: %u result %d", job_.drive.deviceNumber, result);
  Report(result);
  // With no lock held: the window purges and repaints on its own thread.
  ::SendMessageW(dialogWindow_, WM_DRIVES_PRESENT, 0, 0);
  return TRUE;
}

int CTVRRMShredThread::RunEngine() {
  if (!engine_ || !engine_->shred || !record_) return TVR_SHRED_INTERNAL_ERROR;
  const wchar_t letter = job_.driveLetters.empty() ? L'\0' : static_cast<wchar_t>(job_.driveLetters.front());
  return engine_->shred(letter, job_.drive.deviceNumber, job_.method, progress_.callback, progress_.context, 0,
                        &record_->abortRequested);
}

void CTVRRMShredThread::Report(int code) const {
  if (progress_.callback) progress_.callback(progress_.context, job_.drive.deviceNumber, code, 0, 0, 0.0);
}

bool CTVRRMShredThread::PumpMessage() {
  // The whole job is done in InitInstance: the run loop ends at its first turn.
  ::PostQuitMessage(0);
  return CWinThread::PumpMessage();
}

}  // namespace shredding
