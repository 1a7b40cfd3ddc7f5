/*
 * Shows a message through the installed prompt handler, or in a message box when there is none,
 * and turns error codes into readable text. The handler and its context live in one static object
 * behind a mutex.
 */
#include "components/update/operator_messages.h"

#include <mutex>

namespace tvrupdate {
namespace {

struct Handler {
  std::mutex mutex;
  TVRUpdatePromptFn prompt = nullptr;
  void* context = nullptr;
};

Handler& handler() {
  static Handler instance;
  return instance;
}

}  // namespace

// A null prompt brings the message box back.
void SetPromptHandler(TVRUpdatePromptFn prompt, void* context) {
  std::lock_guard guard(handler().mutex);
  handler().prompt = prompt;
  handler().context = context;
}

int TellOperator(HWND owner, int reason, const std::wstring& text, const std::wstring& caption, UINT flags) {
  TVRUpdatePromptFn prompt = nullptr;
  void* context = nullptr;
  {
    // Copies both values under one lock so they belong together, and releases it before the call,
    // so the prompt may itself call SetPromptHandler without a deadlock.
    std::lock_guard guard(handler().mutex);
    prompt = handler().prompt;
    context = handler().context;
  }
  if (prompt) return prompt(context, reason, text.c_str(), caption.c_str(), flags);
  return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

std::wstring ErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE source = nullptr;
  // If winhttp.dll is not loaded, source stays null and the system's table is asked instead.
  if (error >= 12000 && error < 12200) source = ::GetModuleHandleW(L"winhttp.dll");  // WinHTTP's own codes
  flags |= source ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  DWORD length = ::FormatMessageW(flags, source, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  wchar_t code[32];
  swprintf(code, 32, L"error %lu", error);
  // A code without a text, say 12345, yields just "error 12345".
  return text.empty() ? std::wstring(code) : text + L" (" + code + L")";
}

}  // namespace tvrupdate
