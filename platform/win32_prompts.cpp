/*
 * Shows message boxes and the Save As dialog through Win32, behind an interface whose
 * implementation can be swapped. Callers go through Prompts(), which reads an atomic pointer on
 * each call and falls back to the built-in object while that pointer is null.
 */
#include "platform/operator_prompts.h"

#include <commdlg.h>

#include <atomic>
#include <vector>

namespace platform {
namespace {

class Win32Prompts final : public OperatorPrompts {
 public:
  int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) override {
    return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  }

  bool AskSaveAsPath(HWND owner, const std::wstring& proposed, const std::wstring& filter,
                     std::wstring& chosen) override {
    // Room for 32767 characters and a terminator: the copy below cuts a longer proposal, and the
    // zero fill keeps it terminated.
    std::vector<wchar_t> buffer(32768, L'\0');
    proposed.copy(buffer.data(), buffer.size() - 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // Cancelling and a dialog error both end here, with chosen left as it was.
    if (!GetSaveFileNameW(&dialog)) return false;
    chosen = buffer.data();
    return true;
  }
};

Win32Prompts win32Prompts;
std::atomic<OperatorPrompts*> replacement{nullptr};

}  // namespace

OperatorPrompts& Prompts() {
  OperatorPrompts* prompts = replacement.load();
  return prompts ? *prompts : win32Prompts;
}

// Returns the previous pointer so that a test can put it back; null brings back the Win32 object.
OperatorPrompts* SetPromptsForTesting(OperatorPrompts* prompts) { return replacement.exchange(prompts); }

}  // namespace platform
