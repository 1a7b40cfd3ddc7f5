#include "app/single_instance.h"

#include "framework/trace.h"

SingleInstance::SingleInstance(const std::wstring& name) {
  bringToFrontMessage_ = ::RegisterWindowMessageW((name + L".BringToFront").c_str());
  const std::wstring mutexName = L"Local\\" + name + L".Instance";
  mutex_.reset(::CreateMutexW(nullptr, FALSE, mutexName.c_str()));
  const DWORD error = ::GetLastError();
  // Denied access means the mutex exists, made by a start with other rights in this session.
  if (error == ERROR_ALREADY_EXISTS || (!mutex_ && error == ERROR_ACCESS_DENIED)) {
    first_ = false;
  } else if (!mutex_) {
    framework::Trace(L"CreateMutexW(%ls) failed with error %lu; the program runs anyway", mutexName.c_str(), error);
  }
}

void SingleInstance::BringFirstToFront() const {
  if (!bringToFrontMessage_) return;
  // This start was just launched by the operator, so it may hand the foreground on; the first one's
  // window then brings itself (or the dialog it shows) forward.
  ::AllowSetForegroundWindow(ASFW_ANY);
  ::PostMessageW(HWND_BROADCAST, bringToFrontMessage_, 0, 0);
}
