// What the dialog tests share: a dialog that runs a script once it is shown, control helpers, a
// snapshot of the (scratch) registry, languages from a scratch folder, and stand-ins for the seams and
// services the dialogs are handed.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/dialog.h"
#include "framework/unique_resource.h"
#include "localisation/language_manager.h"
#include "localisation/tests/scratch_language_folder.h"
#include "platform/shell_folder.h"
#include "settings/system_utilities.h"
#include "ui/dialogs/settings/update_schedule.h"

namespace dialog_tests {

// Posted by the dialog to itself at the end of OnInitDialog: the script runs once the window is shown.
constexpr UINT kRunScript = WM_APP + 0x3A0;

template <typename Dialog>
class Scripted : public Dialog {
 public:
  using Dialog::Dialog;
  // Runs on the dialog's thread inside its modal loop; it must end the dialog.
  std::function<void(Scripted&)> script;

  HWND Item(int id) const { return this->GetDlgItem(id); }

 protected:
  BOOL OnInitDialog() override {
    BOOL result = Dialog::OnInitDialog();
    this->PostMessage(kRunScript);
    return result;
  }
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message != kRunScript) return Dialog::OnWndMsg(message, wParam, lParam, result);
    if (script) {
      script(*this);
    } else {
      this->EndDialog(IDCANCEL);
    }
    *result = 0;
    return true;
  }
};

inline std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline bool Checked(HWND button) { return ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// The control's own state: a modal dialog itself appears only once its loop first waits for input.
inline bool Visible(HWND window) { return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }
inline bool Enabled(HWND window) { return ::IsWindowEnabled(window) != FALSE; }
// As the operator's click: a disabled button ignores it, a check box toggles.
inline void Click(HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); }

// A push button's command, as Enter or a click on it gives it.
inline void Press(framework::CWnd& dialog, int id) {
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)));
}

inline std::vector<std::wstring> ListTexts(HWND combo) {
  std::vector<std::wstring> texts;
  const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    std::wstring text(static_cast<size_t>(::SendMessageW(combo, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    texts.push_back(text);
  }
  return texts;
}
inline int Selection(HWND combo) { return static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
inline int IndexOf(HWND combo, const std::wstring& text) {
  const std::vector<std::wstring> texts = ListTexts(combo);
  for (size_t index = 0; index < texts.size(); ++index) {
    if (texts[index] == text) return static_cast<int>(index);
  }
  return -1;
}
// As the operator's choice in a drop-down list: the selection moves and the dialog is told.
inline void Choose(framework::CWnd& dialog, int comboId, int index) {
  HWND combo = dialog.GetDlgItem(comboId);
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Every key and value below the (redirected) HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, as text.
std::map<std::wstring, std::wstring> SnapshotRegistry();

// A DWORD under the current user's product key "Software\Tavrin Security\Perimo" + subKey; -1 when
// missing.
long long ReadUserDword(const std::wstring& subKey, const wchar_t* name);
void WriteUserDword(const std::wstring& subKey, const wchar_t* name, DWORD value);
// The same under the local machine's product key (administrators' switches).
void WriteMachineDword(const std::wstring& subKey, const wchar_t* name, DWORD value);

// The language library with the chosen packs in a scratch folder, and the manager over them. Needs a
// ScopedRegistry that outlives it.
class ScratchLanguages {
 public:
  ScratchLanguages();
  ~ScratchLanguages();
  ScratchLanguages(const ScratchLanguages&) = delete;
  ScratchLanguages& operator=(const ScratchLanguages&) = delete;

  // A pack that ships with the program ("ENU", "DEU").
  void AddShippedPack(const std::wstring& code);
  // One of the dialog tests' packs (packs/<name>.txt).
  void AddTestPack(const std::wstring& name);
  void StorePreference(const wchar_t* code);
  // The process-wide manager over the folder (created now, released by Stop or the destructor).
  CTVRLanguageManager& Start();
  void Stop();

 private:
  std::unique_ptr<testing_support::ScratchLanguageFolder> folder_;
  std::unique_ptr<CTVRLanguageManager> manager_;
  int packs_ = 0;
};

// Records what the report-folder button hands to the shell, and answers with `answer`.
class FakeShell final : public platform::ShellFolders {
 public:
  FakeShell() : previous_(platform::SetShellForTesting(this)) {}
  ~FakeShell() override { platform::SetShellForTesting(previous_); }
  FakeShell(const FakeShell&) = delete;
  FakeShell& operator=(const FakeShell&) = delete;

  DWORD OpenFolder(HWND owner, const std::wstring& folder) override {
    opened.emplace_back(owner, folder);
    return answer;
  }

  DWORD answer = ERROR_SUCCESS;
  std::vector<std::pair<HWND, std::wstring>> opened;

 private:
  platform::ShellFolders* previous_;
};

// The updater's schedule as the dialog sees it, with every save recorded.
class FakeUpdateSchedule final : public ui::UpdateSchedule {
 public:
  bool IsAvailable() const override { return available; }
  bool IsHidden() const override { return hidden; }
  bool IsDeactivated() const override { return deactivated; }
  int GetSchedule() const override { return deactivated ? 0 : dayCheck; }
  void SaveSchedule(bool activate, int schedule) override {
    saved.emplace_back(activate, schedule);
    deactivated = !activate;
    dayCheck = schedule;
  }

  bool available = true;
  bool hidden = false;
  bool deactivated = false;
  int dayCheck = 2;
  std::vector<std::pair<bool, int>> saved;
};

// Calls `action` from the thread's message loop (modal loops included) once `find` names a window,
// then stops watching. One watch at a time.
class WindowWatch {
 public:
  WindowWatch(std::function<HWND()> find, std::function<void(HWND)> action);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  bool Fired() const { return fired_; }

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);

  std::function<HWND()> find_;
  std::function<void(HWND)> action_;
  UINT_PTR timer_ = 0;
  bool fired_ = false;
};

// A visible dialog window of this thread other than `except`; none when there is none.
HWND OtherDialogOfThisThread(HWND except);

// The folder of the test program, with its trailing backslash.
inline std::wstring BinFolder() { return settings::SystemUtilities().GetModulePath(false); }

}  // namespace dialog_tests
