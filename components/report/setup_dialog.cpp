/*
 * Shows the component's options in a modal dialog and stores them on OK. RunSetupDialog keeps a
 * SetupState on its own stack and sends its address along with the dialog; HandleMessage parks it
 * in DWLP_USER, and OnOk reads the registry root from it and sets saved. OK closes the dialog only
 * after the folder has passed the check and the options are stored, so S_OK means stored.
 */
#include "components/report/setup_dialog.h"

#include <string>

#include "components/report/component_options.h"
#include "components/report/module.h"
#include "components/report/resource_ids.h"
#include "components/report/trace.h"

namespace report {
namespace {

struct SetupState {
  bool machineWide = false;
  bool saved = false;
};

std::wstring WindowText(HWND window) {
  int length = GetWindowTextLengthW(window);
  // The extra character takes the terminator; the text is then cut to the count really copied,
  // because the length asked for beforehand may be too large.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

// A folder for the outbox must not depend on the current folder of whichever program uses us.
bool IsFullPath(const std::wstring& path) {
  // The slash after the colon is required: "C:Reports" depends on the current folder of drive C
  // and is refused, while "C:\" passes.
  bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  bool unc = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
  return drive || unc;
}

void OnInit(HWND dialog) {
  ComponentOptions options = LoadOptions();
  CheckDlgButton(dialog, IDC_PDF_TWIN, options.pdfTwin ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextW(dialog, IDC_OUTBOX, options.outboxFolder.c_str());
}

void OnOk(HWND dialog, SetupState& state) {
  ComponentOptions options;
  options.pdfTwin = IsDlgButtonChecked(dialog, IDC_PDF_TWIN) == BST_CHECKED;
  options.outboxFolder = WindowText(GetDlgItem(dialog, IDC_OUTBOX));
  while (!options.outboxFolder.empty() && options.outboxFolder.back() == L' ') options.outboxFolder.pop_back();
  // An empty folder is accepted and stored as such. Only trailing blanks were cut, so "
  // C:\Reports" is refused.
  if (!options.outboxFolder.empty() && !IsFullPath(options.outboxFolder)) {
    SetDlgItemTextW(dialog, IDC_SETUP_ERROR, L"The outbox folder must be a full path, such as C:\\Reports\\Outbox.");
    SetFocus(GetDlgItem(dialog, IDC_OUTBOX));
    return;
  }
  if (!SaveOptions(state.machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, options)) {
    SetDlgItemTextW(dialog, IDC_SETUP_ERROR, L"The options could not be stored in the registry.");
    return;
  }
  state.saved = true;
  EndDialog(dialog, IDOK);
}

INT_PTR HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores it. Messages such as WM_SETFONT come earlier, so the pointer
  // is used for IDOK alone.
  auto* state = reinterpret_cast<SetupState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      OnInit(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        OnOk(dialog, *state);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// No exception may pass through the system's dialog code: one ends the dialog with nothing stored.
INT_PTR CALLBACK SetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return HandleMessage(dialog, message, wParam, lParam);
  } catch (...) {
    Trace(L"the set-up dialog stopped on an internal error");
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
}

}  // namespace

HRESULT RunSetupDialog(HWND owner, bool machineWide) {
  SetupState state;
  state.machineWide = machineWide;
  INT_PTR result =
      DialogBoxParamW(ThisModule(), MAKEINTRESOURCEW(IDD_SETUP), owner, SetupProc, reinterpret_cast<LPARAM>(&state));
  // -1 means that the dialog could not be created, for example because the module has no such
  // template.
  if (result == -1) return HRESULT_FROM_WIN32(GetLastError());
  return state.saved ? S_OK : S_FALSE;
}

}  // namespace report
