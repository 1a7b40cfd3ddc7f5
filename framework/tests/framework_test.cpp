// The framework against real windows, messages and threads under the test display.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/com_ptr.h"
#include "framework/controls.h"
#include "framework/critical_section.h"
#include "framework/dialog.h"
#include "framework/service_slot.h"
#include "framework/win_thread.h"
#include "framework/worker_registry.h"
#include "test_dialogs.h"

namespace {

using framework::CDataExchange;

// An edit box that claims one private message, to show that a bound control gets its messages first.
constexpr UINT kPing = WM_APP + 1;

class PingEdit : public framework::CEdit {
 public:
  int pings = 0;

 protected:
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == kPing) {
      ++pings;
      *result = 42;
      // Claiming the message stops it here, and the 42 becomes the return value of SendMessageW.
      return true;
    }
    return CEdit::OnWndMsg(message, wParam, lParam, result);
  }
};

// A dialog on the test template whose OnInitDialog runs a script, so a test can post keys that the
// modal loop then handles in order.
class TestDialog : public framework::CDialog {
 public:
  // With ignoreOk set, OnOK is only counted and the base is not called, so the dialog stays open.
  explicit TestDialog(bool ignoreOk = false) : CDialog(IDD_TEST_DIALOG), ignoreOk_(ignoreOk) {}

  std::function<void(TestDialog&)> onInit;
  PingEdit edit;
  framework::CListCtrl list;
  std::wstring text = L"first";
  int checked = BST_CHECKED;
  int okCalls = 0;
  int cancelCalls = 0;

  using CDialog::UpdateData;

 protected:
  BOOL OnInitDialog() override {
    // The base goes first because it binds and fills the controls; the script in onInit can then
    // use them.
    CDialog::OnInitDialog();
    if (onInit) onInit(*this);
    return TRUE;
  }
  // Both DDX_Control calls precede the value exchange. The first run, from OnInitDialog, writes
  // the initial members out, so the edit box starts with "first" and the check box checked.
  void DoDataExchange(CDataExchange* dx) override {
    framework::DDX_Control(dx, IDC_TEST_EDIT, edit);
    framework::DDX_Control(dx, IDC_TEST_LIST, list);
    framework::DDX_Text(dx, IDC_TEST_EDIT, text);
    framework::DDX_Check(dx, IDC_TEST_CHECK, checked);
  }
  void OnOK() override {
    ++okCalls;
    if (!ignoreOk_) CDialog::OnOK();
  }
  void OnCancel() override {
    ++cancelCalls;
    CDialog::OnCancel();
  }

 private:
  bool ignoreOk_;
};

// The last arguments are the key data of a real key press: repeat count 1 going down, and for the
// release also the two top bits, meaning the key was down and is now going up.
void PostKey(HWND window, WPARAM key) {
  ::PostMessageW(window, WM_KEYDOWN, key, 1);
  ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

// Keys reach the modal loop as they do from the keyboard: posted to the control that has the focus.
TEST(DialogTest, KeysAndCloseButtonEndTheModalLoopAsTheirCommands) {
  struct Case {
    const char* name;
    bool ignoreOk;
    std::function<void(HWND)> act;
    INT_PTR result;
    int okCalls;
    int cancelCalls;
  };
  // Each act runs inside OnInitDialog, where the focus may not be set yet, so keys fall back to
  // the dialog's own window. Everything is posted, not sent, so it waits in the queue until the
  // modal loop runs.
  const std::vector<Case> cases = {
      {"Enter", false, [](HWND d) { PostKey(::GetFocus() ? ::GetFocus() : d, VK_RETURN); }, IDOK, 1, 0},
      {"Escape", false, [](HWND d) { PostKey(::GetFocus() ? ::GetFocus() : d, VK_ESCAPE); }, IDCANCEL, 0, 1},
      {"close button", false, [](HWND d) { ::PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL, 0, 1},
      {"Enter ignored, then Escape", true,
       [](HWND d) {
         // Both keys are queued together. Enter reaches OnOK, which ignores it, and the loop must
         // still be alive to take Escape: one OK call, one cancel call, result IDCANCEL.
         PostKey(::GetFocus() ? ::GetFocus() : d, VK_RETURN);
         PostKey(::GetFocus() ? ::GetFocus() : d, VK_ESCAPE);
       },
       IDCANCEL, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog for each case starts both call counters at zero.
    TestDialog dialog(c.ignoreOk);
    dialog.onInit = [&](TestDialog& d) { c.act(d.GetSafeHwnd()); };
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.okCalls, c.okCalls);
    EXPECT_EQ(dialog.cancelCalls, c.cancelCalls);
    // Once the modal loop has ended, the object must no longer refer to the destroyed window.
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  }
}

TEST(DialogTest, MissingTemplateFailsWithoutCallingAnything) {
  class Missing : public framework::CDialog {
   public:
    // No template in test_dialogs.h has this id, so the window cannot be created.
    Missing() : CDialog(9999) {}
    bool initialised = false;

   protected:
    // The assignment is also the return value, so one expression records the call and answers
    // TRUE.
    BOOL OnInitDialog() override { return initialised = true; }
  } dialog;
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_FALSE(dialog.initialised);
}

TEST(DialogTest, DataExchangeBindsControlsAndMovesValuesBothWays) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  // Create has already run OnInitDialog when it returns, so the controls are bound without a
  // message loop.
  ASSERT_TRUE(dialog.edit.HasWindow());
  EXPECT_EQ(dialog.edit.GetDlgCtrlID(), IDC_TEST_EDIT);
  EXPECT_EQ(dialog.edit.GetWindowText(), L"first");
  EXPECT_EQ(::SendMessageW(dialog.GetDlgItem(IDC_TEST_CHECK), BM_GETCHECK, 0, 0), BST_CHECKED);

  dialog.edit.SetWindowText(L"typed by the operator");
  ::SendMessageW(dialog.GetDlgItem(IDC_TEST_CHECK), BM_SETCHECK, BST_UNCHECKED, 0);
  // Until this call the changes exist only in the controls; the members still hold "first" and
  // BST_CHECKED.
  ASSERT_TRUE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.text, L"typed by the operator");
  EXPECT_EQ(dialog.checked, BST_UNCHECKED);

  // A second exchange leaves the binding as it is.
  HWND bound = dialog.edit.GetSafeHwnd();
  ASSERT_TRUE(dialog.UpdateData(false));
  EXPECT_EQ(dialog.edit.GetSafeHwnd(), bound);
}

TEST(WndTest, BoundControlSeesItsMessagesFirstAndOutlivesItsWindow) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(::SendMessageW(dialog.edit.GetSafeHwnd(), kPing, 0, 0), 42);
  EXPECT_EQ(dialog.edit.pings, 1);
  // Unclaimed messages keep the control's own behaviour.
  ::SendMessageW(dialog.edit.GetSafeHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"still an edit box"));
  EXPECT_EQ(dialog.edit.GetWindowText(), L"still an edit box");
  // The window handle leads back to the very member object that was bound, not to a temporary
  // wrapper.
  EXPECT_EQ(framework::CWnd::FromHandlePermanent(dialog.edit.GetSafeHwnd()), &dialog.edit);

  // The handle is kept aside because the object drops its own copy when the window is destroyed.
  HWND editWindow = dialog.edit.GetSafeHwnd();
  dialog.EndDialog(IDCANCEL);  // modeless: destroys the window and its children
  EXPECT_FALSE(::IsWindow(editWindow));
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dialog.edit.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(dialog.edit.HasWindow());
  EXPECT_EQ(dialog.edit.GetWindowText(), L"");
}

TEST(WndTest, ControlsWorkWithoutWindowAndOwnTheWindowTheyCreate) {
  TestDialog parent;
  ASSERT_TRUE(parent.Create());
  // Declared outside the block so that the handle can still be tested after the button's
  // destructor has run.
  HWND created = nullptr;
  {
    framework::CButton button;
    framework::CProgressCtrl bar;
    // Windowless: every call is harmless.
    EXPECT_FALSE(button.HasWindow());
    EXPECT_FALSE(button.ShowWindow(SW_HIDE));
    EXPECT_EQ(bar.SetPos(10), 0);
    EXPECT_EQ(button.GetWindowText(), L"");

    // The last argument is the child id, which is how GetDlgItem finds the button in the parent
    // below.
    ASSERT_TRUE(button.Create(L"Start", BS_PUSHBUTTON | WS_VISIBLE, RECT{0, 0, 80, 20}, &parent, 1124));
    ASSERT_TRUE(bar.Create(WS_VISIBLE, RECT{0, 30, 120, 50}, &parent, 0));
    // The refused second call must leave the first window untouched, so the text is still "Start"
    // and the id still 1124.
    EXPECT_FALSE(button.Create(L"again", 0, RECT{}, &parent, 1125)) << "one window per object";
    EXPECT_EQ(button.GetWindowText(), L"Start");
    EXPECT_EQ(::GetDlgItem(parent.GetSafeHwnd(), 1124), button.GetSafeHwnd());
    bar.SetRange32(0, 100);
    bar.SetPos(37);
    EXPECT_EQ(bar.GetPos(), 37);
    created = button.GetSafeHwnd();
  }
  EXPECT_FALSE(::IsWindow(created)) << "the object destroyed the window it created";
}

// Controls that answer their parent's notifications about them, as owner-drawn buttons and custom
// list views do.
class SelfDrawingButton : public framework::CButton {
 public:
  int draws = 0;

 protected:
  // Returning false leaves the notification to the parent; returning true makes *result the answer
  // the parent gives.
  bool OnChildNotify(UINT message, WPARAM, LPARAM, LRESULT* result) override {
    if (message != WM_DRAWITEM) return false;
    ++draws;
    *result = TRUE;
    return true;
  }
};

class ColouredEdit : public framework::CEdit {
 public:
  int colourRequests = 0;
  // A stock brush belongs to the system, so nothing here has to delete it.
  HBRUSH brush = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));

 protected:
  bool OnChildNotify(UINT message, WPARAM, LPARAM, LRESULT* result) override {
    if (message != WM_CTLCOLOREDIT) return false;
    ++colourRequests;
    *result = reinterpret_cast<LRESULT>(brush);
    return true;
  }
};

class WatchingList : public framework::CListCtrl {
 public:
  int insertions = 0;

 protected:
  bool OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) override {
    // The message is tested first because lParam points to an NMHDR only for WM_NOTIFY; the short
    // circuit keeps other messages from being read as one.
    if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != LVN_INSERTITEM) return false;
    ++insertions;
    *result = 0;
    return true;
  }
};

TEST(WndTest, ParentsNotificationsAboutAChildReachTheChildsObject) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  SelfDrawingButton button;
  ColouredEdit edit;
  WatchingList list;
  ASSERT_TRUE(button.Create(L"", BS_OWNERDRAW | WS_VISIBLE, RECT{0, 0, 60, 20}, &dialog, 300));
  ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{0, 30, 60, 50}, &dialog, 301));
  ASSERT_TRUE(list.Create(LVS_REPORT | WS_VISIBLE, RECT{0, 60, 200, 120}, &dialog, 302));
  list.InsertColumn(0, L"only");

  // The list notifies its parent while the insertion is still in progress, so the count can be
  // checked on the next line without pumping messages.
  EXPECT_EQ(list.InsertItem(0, L"row"), 0);
  EXPECT_EQ(list.insertions, 1);
  // Hidden windows are not painted, so the dialog is shown first, without activating it. The
  // redraw then paints before it returns; the counts are lower bounds because the system may ask
  // for more than one paint.
  dialog.ShowWindow(SW_SHOWNA);
  ::RedrawWindow(dialog.GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_GE(button.draws, 1);
  EXPECT_GE(edit.colourRequests, 1);
  // The parent's answer is the child's: the brush the edit box asked for.
  HDC dc = ::GetDC(edit.GetSafeHwnd());
  // Sends the parent what the edit box itself sends before painting, so the value returned has
  // travelled from the child's handler back through the parent.
  LRESULT answer = ::SendMessageW(dialog.GetSafeHwnd(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                  reinterpret_cast<LPARAM>(edit.GetSafeHwnd()));
  ::ReleaseDC(edit.GetSafeHwnd(), dc);
  EXPECT_EQ(answer, reinterpret_cast<LRESULT>(edit.brush));
}

TEST(ListCtrlTest, ColumnsRowsAndLongCellTexts) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  framework::CListCtrl& list = dialog.list;
  EXPECT_EQ(list.InsertColumn(0, L"Name", LVCFMT_LEFT, 80), 0);
  EXPECT_EQ(list.InsertColumn(1, L"Size", LVCFMT_LEFT, 60), 1);
  EXPECT_EQ(list.GetColumnCount(), 2);
  EXPECT_EQ(list.InsertItem(0, L"first"), 0);
  EXPECT_EQ(list.InsertItem(1, L"second"), 1);
  // Longer than the first buffer the reader tries, so it has to grow.
  const std::wstring longText(700, L'x');
  // Row 1, column 1: the 700 characters must come back whole, while the cell never set in row 0
  // reads as empty text.
  ASSERT_TRUE(list.SetItemText(1, 1, longText));
  EXPECT_EQ(list.GetItemText(1, 1), longText);
  EXPECT_EQ(list.GetItemText(0, 0), L"first");
  EXPECT_EQ(list.GetItemText(0, 1), L"");
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_EQ(list.GetItemCount(), 1);
  // Deleting row 0 moves "second" up from row 1 to row 0.
  EXPECT_EQ(list.GetItemText(0, 0), L"second");
  EXPECT_TRUE(list.DeleteColumn(1));
  EXPECT_EQ(list.GetColumnCount(), 1);
}

// A worker that does its whole job in InitInstance and ends through its message pump.
class OneShotWorker : public framework::CWinThread {
 public:
  // The results live in the test, not in the worker, because the worker deletes itself and its
  // members cannot be read afterwards.
  OneShotWorker(std::atomic<int>& ran, std::atomic<bool>& deleted) : ran_(ran), deleted_(deleted) {}
  ~OneShotWorker() override { deleted_ = true; }

 protected:
  // The quit message is queued for the worker's own thread before its pump starts. Returning TRUE
  // lets the pump run, and it ends at once with code 7.
  BOOL InitInstance() override {
    ++ran_;
    ::PostQuitMessage(7);
    return TRUE;
  }

 private:
  std::atomic<int>& ran_;
  std::atomic<bool>& deleted_;
};

TEST(WinThreadTest, SuspendedWorkerRunsOnlyAfterResumeAndDeletesItself) {
  std::atomic<int> ran{0};
  std::atomic<bool> deleted{false};
  // Must come from the heap, since the thread will delete it.
  auto* worker = new OneShotWorker(ran, deleted);
  ASSERT_TRUE(worker->CreateThread(CREATE_SUSPENDED));
  // Set while the thread is still suspended, so it cannot finish before the flag is in place.
  worker->m_bAutoDelete = true;
  // The worker's own handle goes away with the object. This duplicate stays valid, so the test can
  // still wait for the thread and read its exit code.
  framework::unique_handle watch = worker->DuplicateThreadHandle();
  ASSERT_TRUE(watch);
  EXPECT_EQ(::WaitForSingleObject(watch.get(), 100), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(ran.load(), 0);

  // ResumeThread returns the previous suspend count: 1 means the thread now runs. From here on the
  // worker pointer must not be used, as the object may already be gone.
  EXPECT_EQ(worker->ResumeThread(), 1u);
  ASSERT_EQ(::WaitForSingleObject(watch.get(), 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(deleted.load());
  DWORD exitCode = 0;
  ASSERT_TRUE(::GetExitCodeThread(watch.get(), &exitCode));
  EXPECT_EQ(exitCode, 7u) << "the WM_QUIT code becomes the thread's exit code";
}

TEST(WinThreadTest, StartWorkerRunsTheSetUpBeforeTheWorkerAndHandsOutAHandleOfItsOwn) {
  std::atomic<int> ran{0};
  std::atomic<bool> deleted{false};
  int ranBeforeResume = -1;
  framework::unique_handle watch;
  ASSERT_TRUE(framework::StartWorker(std::make_unique<OneShotWorker>(ran, deleted), &watch, [&] {
    ::Sleep(50);  // a worker already running would have counted by now
    ranBeforeResume = ran.load();
  }));
  EXPECT_EQ(ranBeforeResume, 0);
  ASSERT_TRUE(watch);
  ASSERT_EQ(::WaitForSingleObject(watch.get(), 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(deleted.load()) << "the worker deletes itself";

  bool setUp = false;
  EXPECT_FALSE(framework::StartWorker(nullptr, nullptr, [&] { setUp = true; }));
  EXPECT_FALSE(setUp);
}

TEST(WinThreadTest, RefusedStartGoesStraightToExitInstance) {
  class Refusing : public framework::CWinThread {
   public:
    std::atomic<int> exits{0};

   protected:
    BOOL InitInstance() override { return FALSE; }
    // The thread's exit code has to be this 3, which shows that the return value of ExitInstance
    // is passed on even when InitInstance refuses.
    int ExitInstance() override {
      ++exits;
      return 3;
    }
  } worker;
  ASSERT_TRUE(worker.CreateThread());
  ASSERT_EQ(::WaitForSingleObject(worker.ThreadHandle(), 5000), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  ::GetExitCodeThread(worker.ThreadHandle(), &exitCode);
  EXPECT_EQ(exitCode, 3u);
  EXPECT_EQ(worker.exits.load(), 1);
}

// A worker that sends a message to a window of the waiting thread before it lets go of its ticket: the
// wait must answer it, or the two would wait for each other forever.
TEST(WorkerRegistryTest, WaitAnswersMessagesSentByWorkersAndKeepsQuit) {
  // The window belongs to the test's thread, so a worker's SendMessageW blocks until this thread
  // handles sent messages.
  TestDialog window;
  ASSERT_TRUE(window.Create());
  framework::WorkerRegistry registry;
  EXPECT_EQ(registry.Running(), 0);
  registry.WaitPumping();  // nothing running: returns at once

  std::vector<std::thread> workers;
  std::atomic<int> answered{0};
  for (int i = 0; i < 3; ++i) {
    // Enter runs here, on the test's thread, before the worker starts. No ticket can be released
    // until this thread answers messages, so the count of 3 below does not depend on timing.
    workers.emplace_back([&, ticket = registry.Enter()]() mutable {
      ::Sleep(50);
      if (::SendMessageW(window.edit.GetSafeHwnd(), kPing, 0, 0) == 42) ++answered;
      ticket.reset();
    });
  }
  EXPECT_EQ(registry.Running(), 3);
  ::PostQuitMessage(5);
  // The quit message is already queued, so the wait meets it while workers still run; it must
  // neither stop early nor swallow it.
  registry.WaitPumping();
  EXPECT_EQ(registry.Running(), 0);
  // Each worker counts its answer before it resets its ticket, so the total is final once none is
  // running.
  EXPECT_EQ(answered.load(), 3);
  // A released ticket does not mean that the thread has ended, so each one is still joined.
  for (auto& worker : workers) worker.join();

  MSG message;
  ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 5u);
}

// A worker gives back the last ticket while the window's thread takes a new one: the wait must still
// wait for the new worker, not find the registry idle and spin until that worker is done.
TEST(WorkerRegistryTest, ATicketTakenWhileTheLastIsGivenBackKeepsTheRegistryBusy) {
  framework::WorkerRegistry registry;
  int idleWhileRunning = 0;
  for (int round = 0; round < 200; ++round) {
    framework::WorkerRegistry::Ticket last = registry.Enter();
    std::thread worker([&last] { last.reset(); });
    while (registry.Running() != 0) {
    }
    framework::WorkerRegistry::Ticket next = registry.Enter();
    worker.join();
    if (registry.IdleSignalled()) ++idleWhileRunning;
  }
  EXPECT_EQ(idleWhileRunning, 0);
  EXPECT_TRUE(registry.IdleSignalled());
}

struct Counted {
  static inline std::atomic<int> constructed{0};
  Counted() { ++constructed; }
};

// What an owner does with the service it deletes.
void DeleteService(framework::ServiceSlot<Counted>& slot) {
  Counted* service = slot.Peek();
  slot.Forget(service);
  delete service;
}

TEST(ServiceSlotTest, OneObjectForEveryCallerUntilForgotten) {
  framework::ServiceSlot<Counted> slot;
  EXPECT_EQ(slot.Peek(), nullptr);
  Counted::constructed = 0;
  std::vector<std::thread> callers;
  std::vector<Counted*> seen(8, nullptr);
  for (size_t i = 0; i < seen.size(); ++i) callers.emplace_back([&, i] { seen[i] = slot.Get(); });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(Counted::constructed.load(), 1);
  for (Counted* service : seen) EXPECT_EQ(service, seen[0]);

  DeleteService(slot);
  EXPECT_EQ(slot.Peek(), nullptr) << "no one is handed the deleted object";
  EXPECT_NE(slot.Get(), nullptr);
  EXPECT_EQ(Counted::constructed.load(), 2);
  DeleteService(slot);

  // A failing factory stores none, and the next call tries again.
  EXPECT_EQ(slot.GetOr([]() -> Counted* { return nullptr; }), nullptr);
  EXPECT_NE(slot.Get(), nullptr);
  DeleteService(slot);
}

// A service deleted by its owner forgets itself in its slot, as the program's services do.
struct SelfForgetting {
  // The slot is a static inside a function, so the destructor can reach the same one that the
  // callers use.
  static framework::ServiceSlot<SelfForgetting>& Slot() {
    static framework::ServiceSlot<SelfForgetting> slot;
    return slot;
  }
  ~SelfForgetting() { Slot().Forget(this); }
};

TEST(ServiceSlotTest, ServiceDeletedByItsOwnerIsNeverHandedOutAgain) {
  SelfForgetting* first = SelfForgetting::Slot().Get();
  ASSERT_NE(first, nullptr);
  delete first;
  EXPECT_EQ(SelfForgetting::Slot().Peek(), nullptr);
  SelfForgetting* second = SelfForgetting::Slot().Get();
  ASSERT_NE(second, nullptr);

  // Forgetting an object the slot does not hold leaves the slot alone.
  SelfForgetting stranger;
  SelfForgetting::Slot().Forget(&stranger);
  EXPECT_EQ(SelfForgetting::Slot().Peek(), second);

  delete second;
  EXPECT_EQ(SelfForgetting::Slot().Peek(), nullptr);
}

// The smallest COM object that counts its references.
class CountingUnknown : public IUnknown {
 public:
  // Starts at 1, the reference that the first com_ptr takes over without calling AddRef.
  long references = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
  // Reaching zero deletes nothing, so the object can live on the stack and its count can be read
  // afterwards.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
};

// A selection is undone at the end of its scope, nested ones in reverse; one that failed undoes nothing.
TEST(SelectObjectTest, TheReplacedObjectIsSelectedBackAtTheEndOfTheScope) {
  framework::unique_hdc dc(::CreateCompatibleDC(nullptr));
  framework::unique_hbitmap first(::CreateCompatibleBitmap(dc.get(), 4, 4));
  framework::unique_hbitmap second(::CreateCompatibleBitmap(dc.get(), 4, 4));
  ASSERT_TRUE(dc && first && second);
  const HGDIOBJ original = ::GetCurrentObject(dc.get(), OBJ_BITMAP);
  {
    const framework::select_object outer(dc.get(), first.get());
    EXPECT_TRUE(outer);
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), first.get());
    {
      const framework::select_object inner(dc.get(), second.get());
      EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), second.get());
    }
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), first.get());
    const framework::select_object refused(dc.get(), nullptr);
    EXPECT_FALSE(refused);
  }
  EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), original);
}

TEST(ComPtrTest, EveryCopyHoldsOneReferenceAndMovesHoldNoExtra) {
  CountingUnknown object;
  {
    framework::com_ptr<IUnknown> first(&object);
    EXPECT_EQ(object.references, 1);
    framework::com_ptr<IUnknown> copy = first;
    EXPECT_EQ(object.references, 2);
    framework::com_ptr<IUnknown> moved = std::move(copy);
    EXPECT_EQ(object.references, 2);
    EXPECT_FALSE(copy);
    moved = first;  // same object: one reference taken, one given back
    EXPECT_EQ(object.references, 2);
    moved.reset();
    EXPECT_EQ(object.references, 1);
  }
  // The moved-from copy and the reset pointer hold nothing, so only first gives back a reference
  // at the end of the block: 1 becomes 0.
  EXPECT_EQ(object.references, 0);
}

TEST(ComApartmentTest, LeavesOnlyAnApartmentItJoined) {
  // Apartments belong to a thread, so a new one gives a known starting state and leaves the test's
  // thread alone.
  std::thread([] {
    framework::ComApartment multithreaded(COINIT_MULTITHREADED);
    EXPECT_TRUE(SUCCEEDED(multithreaded.result()));
    {
      // This join fails, so its destructor must not leave an apartment. If it did, the outer join
      // would be undone and the last one would return S_OK instead of S_FALSE.
      framework::ComApartment other(COINIT_APARTMENTTHREADED);
      EXPECT_EQ(other.result(), RPC_E_CHANGED_MODE);
    }
    // Still in the multithreaded apartment: joining it again only adds a count.
    framework::ComApartment again(COINIT_MULTITHREADED);
    EXPECT_EQ(again.result(), S_FALSE);
  }).join();
}

TEST(CriticalSectionTest, HeldSectionRefusesOtherThreadsAndAdmitsItsOwnerAgain) {
  framework::CriticalSection section(1024);
  framework::CriticalSectionGuard held(section);
  EXPECT_TRUE(section.TryEnter()) << "the owner may enter again";
  // Gives back only the second entry; the guard's entry still holds the section while the other
  // thread tries.
  section.Leave();
  // Starts as true so that the check fails unless the other thread really ran and was refused.
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = section.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);
}

}  // namespace
