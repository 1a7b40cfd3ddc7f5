// CDialog: a dialog built from a template in the program's resources, modal (DoModal) or modeless
// (Create). The dialog's window is bound to the object at WM_INITDIALOG, so every later message passes
// through WindowProc/OnWndMsg like any other CWnd's; the template's dialog procedure does nothing else.
//
// Life of a dialog: OnInitDialog (the base binds the member controls through DoDataExchange), then
// OnOK for IDOK (Enter, the default button) and OnCancel for IDCANCEL (Escape, the close button).
#pragma once

#include <windows.h>

#include <string>

#include "framework/wnd.h"

namespace framework {

class CDialog;

// What one data exchange is doing: binding and filling controls (saveAndValidate false) or reading
// them back into the members (true).
struct CDataExchange {
  CDialog* dialog;
  bool saveAndValidate;
};

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr) noexcept;
  ~CDialog() override;

  // Runs the dialog modally and returns the value given to EndDialog; -1 when the template is missing
  // or the window cannot be created.
  INT_PTR DoModal();
  // Creates the dialog modelessly (hidden or shown as the template says); false on failure.
  bool Create(CWnd* parent = nullptr);
  // Modal: ends the modal loop with the result. Modeless: destroys the window.
  void EndDialog(INT_PTR result);
  bool IsModal() const noexcept { return modal_; }
  UINT TemplateId() const noexcept { return templateId_; }

  // Runs DoDataExchange: with saveAndValidate false it binds and fills the controls, with true it reads
  // them back. Returns false when the dialog has no window.
  bool UpdateData(bool saveAndValidate = true);

 protected:
  // The base runs UpdateData(false) and returns TRUE (the system sets the focus).
  virtual BOOL OnInitDialog();
  // The base reads the controls back and ends the dialog with IDOK.
  virtual void OnOK();
  // The base ends the dialog with IDCANCEL.
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* dx) {}

  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  UINT templateId_;
  CWnd* parent_;
  bool modal_ = false;
};

// Binds a member control object to the template's control `id` (once; later exchanges leave it bound).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Moves text between a member and the control `id`.
void DDX_Text(CDataExchange* dx, int id, std::wstring& value);
// Moves a check box's state (BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE).
void DDX_Check(CDataExchange* dx, int id, int& value);

// Places `window` centred over its owner (over the work area of the owner's monitor when it has no
// visible, unminimised owner), then moves it as little as needed to lie inside that monitor's work
// area; a window larger than the work area keeps its top left corner there. Every dialog calls it as it
// opens, so that it opens where the operator is looking.
void CenterOnOwner(HWND window);

// The dots per inch the window is drawn at: its own DPI where the system has per-window DPI, else the
// system's.
UINT WindowDpi(HWND window);

}  // namespace framework
