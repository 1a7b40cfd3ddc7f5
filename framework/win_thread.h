// CWinThread: a worker thread with a message queue. The usual life:
//   auto* worker = new MyWorker(...);          // derived from CWinThread
//   worker->CreateThread(CREATE_SUSPENDED);    // the thread exists but does not run yet
//   worker->m_bAutoDelete = true;              // the object deletes itself when the thread ends
//   worker->ResumeThread();                    // from here on the creator must not touch the object
// The thread runs InitInstance; when it returns true, Run pumps messages until WM_QUIT and then calls
// ExitInstance, otherwise ExitInstance is called at once. A worker that does its whole job in
// InitInstance posts WM_QUIT to itself first, so that Run ends at once.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "framework/unique_resource.h"

namespace framework {

class CWinThread {
 public:
  CWinThread() noexcept = default;
  virtual ~CWinThread() = default;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Starts the thread (suspended with CREATE_SUSPENDED). On failure the object is not deleted, even when
  // marked to delete itself: it never ran.
  bool CreateThread(DWORD createFlags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  // As the system's ResumeThread: the previous suspend count, or (DWORD)-1.
  DWORD ResumeThread() const noexcept;

  HANDLE ThreadHandle() const noexcept { return handle_.get(); }
  DWORD ThreadId() const noexcept { return threadId_; }
  // A handle of the caller's own to the same thread. An object that deletes itself closes its handle
  // as the thread ends; whoever watches the thread beyond that holds a duplicate.
  unique_handle DuplicateThreadHandle() const noexcept;

  // When true, the object deletes itself as its thread ends.
  bool m_bAutoDelete = false;

 protected:
  virtual BOOL InitInstance() { return FALSE; }
  virtual int Run();
  // Waits for one message and dispatches it; false once WM_QUIT arrives.
  virtual bool PumpMessage();
  // The thread's exit code: the WM_QUIT code by default.
  virtual int ExitInstance() { return quitCode_; }

 private:
  static unsigned __stdcall ThreadMain(void* self);

  unique_handle handle_;
  DWORD threadId_ = 0;
  int quitCode_ = 0;
};

// The one way a worker starts: its thread is created suspended, the object is marked to delete itself,
// `beforeResume` runs (what must be in place before the worker can report), and the thread resumes.
// From then on nobody touches the object; `thread` (when given) receives a handle of the caller's own
// to watch the thread with. False when no thread could be made: the object is then deleted here (it
// never ran) and `beforeResume` has not run.
bool StartWorker(std::unique_ptr<CWinThread> worker, unique_handle* thread = nullptr,
                 const std::function<void()>& beforeResume = {});

}  // namespace framework
