#include "framework/win_thread.h"

#include <process.h>

namespace framework {

bool CWinThread::CreateThread(DWORD createFlags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
  if (handle_) return false;
  unsigned id = 0;
  // _beginthreadex, not CreateThread: the C runtime sets up its per-thread state for the new thread.
  // The thread is always created suspended, so that the handle is stored before it can run.
  uintptr_t thread = ::_beginthreadex(security, stackSize, ThreadMain, this, CREATE_SUSPENDED, &id);
  if (thread == 0) return false;
  handle_.reset(reinterpret_cast<HANDLE>(thread));
  threadId_ = id;
  if (!(createFlags & CREATE_SUSPENDED)) ResumeThread();
  return true;
}

DWORD CWinThread::ResumeThread() const noexcept {
  return handle_ ? ::ResumeThread(handle_.get()) : static_cast<DWORD>(-1);
}

unique_handle CWinThread::DuplicateThreadHandle() const noexcept {
  HANDLE copy = nullptr;
  if (handle_) {
    ::DuplicateHandle(::GetCurrentProcess(), handle_.get(), ::GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
  }
  return unique_handle(copy);
}

int CWinThread::Run() {
  while (PumpMessage()) {
  }
  return ExitInstance();
}

bool CWinThread::PumpMessage() {
  MSG message;
  BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    quitCode_ = got == 0 ? static_cast<int>(message.wParam) : -1;
    return false;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
  return true;
}

unsigned __stdcall CWinThread::ThreadMain(void* selfPointer) {
  auto* self = static_cast<CWinThread*>(selfPointer);
  int exitCode = self->InitInstance() ? self->Run() : self->ExitInstance();
  if (self->m_bAutoDelete) delete self;
  return static_cast<unsigned>(exitCode);
}

bool StartWorker(std::unique_ptr<CWinThread> worker, unique_handle* thread, const std::function<void()>& beforeResume) {
  if (!worker || !worker->CreateThread(CREATE_SUSPENDED)) return false;
  worker->m_bAutoDelete = true;
  if (thread) *thread = worker->DuplicateThreadHandle();
  if (beforeResume) beforeResume();
  // The thread owns the object now: it deletes itself as the thread ends.
  worker.release()->ResumeThread();
  return true;
}

}  // namespace framework
