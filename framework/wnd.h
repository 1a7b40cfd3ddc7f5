// CWnd: a C++ object bound to one window. The object receives the window's messages through its virtual
// WindowProc (the window is subclassed), can exist before its window and outlives it: when the window
// is destroyed the binding ends and the object is windowless again. A window the object created itself
// is destroyed with the object; a window it was merely bound to (a dialog's control) is only released.
//
// Message handling: WindowProc asks OnWndMsg first; when OnWndMsg does not handle a message, the
// window's previous procedure (its class's own behaviour) gets it. Derived classes override OnWndMsg
// and give each message they handle one named member.
//
// Notifications that a parent receives about a child (commands, WM_NOTIFY, owner and custom drawing,
// control colours, scrolling) are offered to the child's own object first, through OnChildNotify, when
// the parent's OnWndMsg leaves them to the base: so a control class draws and colours itself.
#pragma once

#include <windows.h>

#include <string>

namespace framework {

class CWnd {
 public:
  CWnd() noexcept = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const noexcept { return m_hWnd; }
  // True while the object is bound to a window that exists.
  bool HasWindow() const noexcept { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }

  // The object bound to a window by this framework, or none.
  static CWnd* FromHandlePermanent(HWND window) noexcept;

  // Creates a window of a registered class, owned by this object, and binds it. False when the object
  // already has a window or creation fails.
  bool CreateEx(DWORD exStyle, const wchar_t* className, const std::wstring& text, DWORD style, const RECT& rect,
                CWnd* parent, UINT id);
  // Binds an existing window (not owned): its messages go through WindowProc from now on.
  bool SubclassWindow(HWND window);
  bool SubclassDlgItem(UINT id, CWnd* parent);
  // Ends the binding without destroying the window; gives the window back.
  HWND UnsubclassWindow() noexcept;
  bool DestroyWindow() noexcept;

  // Thin forwarding to the window; harmless (false, 0, empty) while the object has no window.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept;
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept;
  bool ShowWindow(int command) const noexcept;
  bool IsWindowVisible() const noexcept;
  bool EnableWindow(bool enable) const noexcept;
  bool IsWindowEnabled() const noexcept;
  bool SetWindowText(const std::wstring& text) const noexcept;
  std::wstring GetWindowText() const;
  bool MoveWindow(int x, int y, int width, int height, bool repaint = true) const noexcept;
  RECT GetWindowRect() const noexcept;
  RECT GetClientRect() const noexcept;
  HWND GetDlgItem(int id) const noexcept;
  int GetDlgCtrlID() const noexcept;
  HWND GetParent() const noexcept;
  void SetFont(HFONT font, bool redraw = true) const noexcept;
  void Invalidate(bool erase = true) const noexcept;

 protected:
  // Every message of the bound window passes here.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Returns true when the message was handled, with its result in *result. The base routes WM_COMMAND
  // to OnCommand and WM_NOTIFY to OnNotify.
  virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam) { return false; }
  // A notification this window's parent received from it; true when handled, with the parent's
  // answer in *result.
  virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) { return false; }
  virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) { return false; }
  // The window's previous procedure: what the window would have done without this object.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  // Called after the window is gone and the binding has ended.
  virtual void PostNcDestroy() {}

  HWND m_hWnd = nullptr;

 private:
  bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
  bool ownsWindow_ = false;
};

// The module whose resources hold the dialog templates: the program's own unless set otherwise.
HINSTANCE ResourceInstance() noexcept;
void SetResourceInstance(HINSTANCE instance) noexcept;

}  // namespace framework
