#include "app/perimo_dlg.h"

#include <dbt.h>

#include "app/close_question.h"
#include "app/info_texts.h"
#include "app/list_background.h"
#include "app/main_window_layout.h"
#include "app/main_window_skin.h"
#include "app/update_port/startup_update_check.h"
#include "framework/trace.h"
#include "framework/win_thread.h"
#include "messaging/window_messages.h"
#include "platform/clock.h"
#include "platform/operator_prompts.h"
#include "ui/controls/drive_list/drive_list_columns.h"
#include "ui/controls/scaled_bitmap.h"

namespace {

// The timer that gathers device notifications into one pass, and how long it gathers: long enough for
// the messages of one stick (and of a hub of them), short beside what an operator notices.
constexpr UINT_PTR kDiscoveryTimer = 1;
constexpr UINT kDiscoveryGatherMs = 150;

// The outer size: unlike the client area it does not change as scroll bars come and go.
SIZE WindowSizeOf(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

bool SameSize(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

}  // namespace

CTVRPerimoDlg::CTVRPerimoDlg(framework::CWnd* parent) : CDialog(IDD_PERIMO_DIALOG, parent) {
  icon_ = ::LoadIconW(framework::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
  progressDisplay_.table = driveTable_.get();
  insertPrompt_ = std::make_unique<CTVRInsertUSB>();
}

CTVRPerimoDlg::~CTVRPerimoDlg() {
  // The window may have ended without OnCancel (from OnInitDialog, or the session ending): no worker may
  // outlive the shared state either way.
  StopWorkers();
  taskbar_.reset();
  rows_.ForgetTable();
  progressDisplay_ = progress::ProgressDisplay{};
  driveTable_.reset();
  insertPrompt_.reset();
}

void CTVRPerimoDlg::DoDataExchange(framework::CDataExchange* dx) {
  framework::CDialog::DoDataExchange(dx);
  framework::DDX_Control(dx, IDC_DRIVE_LIST, driveList_);
  framework::DDX_Control(dx, IDC_WELCOME_TEXT, welcomeText_);
  header_.DoDataExchange(dx);
  framework::DDX_Control(dx, IDC_BOTTOM_PICTURE, bottomPictureView_);
  framework::DDX_Control(dx, IDC_INFO_TEXT, infoText_);
  framework::DDX_Control(dx, IDC_WARNING_TEXT, warningText_);
  framework::DDX_Control(dx, IDC_HEADER_PICTURE, headerPictureView_);
  framework::DDX_Control(dx, IDC_BOTTOM_LOGO, bottomLogoView_);
}

BOOL CTVRPerimoDlg::OnInitDialog() {
  framework::CDialog::OnInitDialog();
  // Without a language file there is no text to show: the manager has told the operator why.
  if (!services_.Languages() || !services_.Languages()->HasLanguages()) {
    EndDialog(IDOK);
    return TRUE;
  }
  mailbox_ = std::make_shared<framework::WindowMailbox>(m_hWnd);
  // Held for the window's lifetime, so the component stays loaded for the erasures' reports.
  services_.CreateReportComponent();
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  // Laid out at the DPI the window is drawn at; the pixel places and pictures are drawn for 96 DPI.
  dpi_ = framework::WindowDpi(m_hWnd);
  LoadPanelPicture();
  frame_.SetPanel(ui::BitmapSize(infoBackground_.get()), dpi_);
  LayOutWindow();
  LoadPictures();
  LayOutInfoTexts();
  SetWindowText(Text(L"product_name"));
  welcomeText_.SetWindowText(Text(L"welcome_txt"));
  header_.SetUp(*services_.Languages(), services_.Settings(), headerPictureView_, dpi_);
  // The library may wait for its feed for seconds: the window answers the operator meanwhile.
  header_.StartUpdateCheck(RegisterWorker(), mailbox_);
  SetUpDriveList();
  RefreshInfoTexts();
  frame_.Attach(m_hWnd, ui::BitmapSize(infoBackground_.get()), dpi_);
  // A window that the work area made smaller than its template has a smaller list.
  if (!SameSize(WindowSizeOf(driveList_.GetSafeHwnd()), listBackgroundSize_)) SetListBackground();
  CreateInsertPrompt();
  {
    framework::CriticalSectionGuard guard(driveTable_->lock);
    progressDisplay_.mailbox = mailbox_;
  }
  erasures_.SetProgressSink(ProgressSinkForJobs());
  // Asked for at once: the taskbar's "button created" message may never come.
  taskbar_ = std::make_unique<progress::TaskbarProgress>(m_hWnd);
  LoadEngine();
  RegisterForDiskNotifications();
  StartDiscovery();
  return TRUE;
}

void CTVRPerimoDlg::RegisterForDiskNotifications() {
  // Volume messages reach every top-level window unasked, but a stick without a volume (an erased or a
  // blank one) only announces its disk interface, to the windows that registered for it.
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = platform::kDiskInterfaceClass;
  platform::DeviceIo& devices = platform::Devices();
  HDEVNOTIFY notification = devices.RegisterDeviceNotification(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (!notification) {
    framework::Trace(L"RegisterDeviceNotificationW failed with error %lu: sticks without a volume are not seen",
                     ::GetLastError());
    return;
  }
  diskNotifications_ = platform::DeviceNotification(devices, notification);
}

std::wstring CTVRPerimoDlg::Text(const std::wstring& key) const {
  return services_.Languages() ? services_.Languages()->GetText(key) : std::wstring();
}

void CTVRPerimoDlg::LayOutWindow() {
  const RECT frame = GetWindowRect();
  const RECT client = GetClientRect();
  const int height = layout::TemplateClientHeight(client.bottom - layout::DialogHeightReduction(dpi_), client.right,
                                                  ui::BitmapSize(infoBackground_.get()), dpi_);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + height - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTVRPerimoDlg::LoadPanelPicture() {
  infoBackground_ = ui::ScaledForDpi(LoadSkinBitmap(*services_.Languages(), L"info_bkg"), dpi_);
}

void CTVRPerimoDlg::ApplyDpi(UINT dpi, const RECT* suggested) {
  if (dpi == 0 || dpi == dpi_ || !m_hWnd || !services_.Languages()) return;
  const UINT from = dpi_;
  dpi_ = dpi;
  const RECT place = suggested ? *suggested : GetWindowRect();
  LoadPanelPicture();
  frame_.Rescale(dpi_, ui::BitmapSize(infoBackground_.get()), place);
  bottomPictureKey_.clear();
  LoadPictures();
  header_.Rescale(*services_.Languages(), services_.Settings(), dpi_);
  SetRowHeight();
  driveList_.RescaleColumns(from, dpi_);
  ::SetWindowPos(m_hWnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // The same size at the new DPI sends no WM_SIZE: the children move here either way.
  const RECT client = GetClientRect();
  frame_.OnSize(client.right, client.bottom);
  SetListBackground();
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CTVRPerimoDlg::LoadPictures() {
  for (CPictureEx* picture : {&headerPictureView_, &bottomLogoView_, &bottomPictureView_}) picture->SetDpi(dpi_);
  LoadSkinPicture(*services_.Languages(), headerPictureView_, L"top");
  LoadSkinPicture(*services_.Languages(), bottomLogoView_, L"bott_logo");
  ShowBottomPicture(L"bott_middle");
  // The bottom strip of the template is not shown: its pictures stay loaded but hidden.
  for (framework::CWnd* hidden :
       {static_cast<framework::CWnd*>(&bottomLogoView_), static_cast<framework::CWnd*>(&bottomPictureView_)})
    hidden->ShowWindow(SW_HIDE);
  for (int strip : {IDC_BOTTOM_LEFT_STRIP, IDC_BOTTOM_MIDDLE_STRIP}) ::ShowWindow(GetDlgItem(strip), SW_HIDE);
}

void CTVRPerimoDlg::ShowBottomPicture(const std::wstring& key) {
  // Every mouse move over a hovered button asks again: the picture is decoded only when it changes.
  if (key == bottomPictureKey_) return;
  bottomPictureKey_ = key;
  if (services_.Languages()) LoadSkinPicture(*services_.Languages(), bottomPictureView_, key);
}

void CTVRPerimoDlg::LayOutInfoTexts() {
  const RECT client = GetClientRect();
  const RECT panelRect = frame_.PanelRect(client.right);
  for (framework::CStatic* text : {&infoText_, &warningText_}) {
    RECT place = text->GetWindowRect();
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    const RECT fitted = layout::InfoTextRect(place, panelRect, dpi_);
    text->MoveWindow(fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, false);
  }
}

void CTVRPerimoDlg::OnUpdateCheckDone(int answer) {
  if (closing_) return;
  if (header_.OfferUpdate(answer, Text(L"question_install_update"), Text(L"product_name"))) CloseForUpdate();
}

bool CTVRPerimoDlg::MayAbortRunningErasures() {
  // Closing aborts every running erasure: the operator confirms that first.
  if (!askBeforeClosing_ || !driveTable_ || !services_.Languages()) return true;
  const int running = close_question::RunningErasures(*driveTable_);
  if (running == 0) return true;
  askingToClose_ = true;
  const bool abort = close_question::AskAbortAndClose(m_hWnd, *services_.Languages(), running);
  askingToClose_ = false;
  return abort;
}

void CTVRPerimoDlg::CloseForUpdate() {
  // The installer waits for the program to end; running erasures are not aborted without a question
  // (with No they go on, and the installer waits for them or says that Perimo still runs).
  if (closing_ || askingToClose_ || !MayAbortRunningErasures()) return;
  closing_ = true;
  StopWorkers();
  EndDialog(IDOK);
}

void CTVRPerimoDlg::SetUpDriveList() {
  driveList_.SetOwner(this);
  SetListBackground();
  driveList_.SetProgressColumn(ui::kColumnProgress);
  driveList_.SetButtonColumn(ui::kColumnStart);
  driveList_.SetDriveTable(driveTable_.get());
  driveList_.SetTextSource([this](const std::wstring& key) { return Text(key); });
  driveList_.InsertFixedColumns([this](const wchar_t* key) { return Text(key); });
  ReloadExtraFieldColumns();
  SetRowHeight();
}

void CTVRPerimoDlg::SetRowHeight() {
  // The rows take the height of the (empty) small images: room for the buttons and bars.
  const int side = ui::ScaleForDpi(kRowImageSide, dpi_);
  framework::unique_himagelist images(::ImageList_Create(side, side, ILC_COLOR4, 0, 0));
  if (!images) return;
  driveList_.SetImageList(images.get(), LVSIL_SMALL);
  rowHeightImages_ = std::move(images);  // the list no longer uses the old one
}

void CTVRPerimoDlg::SetListBackground() {
  framework::unique_hbitmap picture(static_cast<HBITMAP>(
      ::LoadImageW(framework::ResourceInstance(), MAKEINTRESOURCEW(IDB_LIST_BACKGROUND), IMAGE_BITMAP, 0, 0, 0)));
  picture = ui::ScaledForDpi(std::move(picture), dpi_);
  if (picture && SetListBackgroundPicture(driveList_.GetSafeHwnd(), picture.get()))
    listBackgroundSize_ = WindowSizeOf(driveList_.GetSafeHwnd());
}

std::shared_ptr<const reports::ExtraFieldList> CTVRPerimoDlg::LoadExtraFields() {
  if (extraFieldLoader_) return extraFieldLoader_();
  return std::make_shared<const reports::ExtraFieldList>();  // loads the registry's definitions
}

void CTVRPerimoDlg::ReloadExtraFieldColumns() { driveList_.SetExtraFields(LoadExtraFields()); }

void CTVRPerimoDlg::RefreshInfoTexts() {
  if (!services_.Settings()) return;
  const InfoTexts texts =
      ComposeInfoTexts(*services_.Settings(), [this](const std::wstring& key) { return Text(key); });
  infoText_.SetWindowText(texts.info);
  warningText_.SetWindowText(texts.warning);
}

void CTVRPerimoDlg::LoadEngine() {
  const std::wstring path = services_.Utilities() ? services_.Utilities()->GetLibraryPath(shredding::kEngineLibraryName)
                                                  : std::wstring(shredding::kEngineLibraryName);
  engine_ = shredding::EngineLibrary::Load(path);
  // Told once, from the message loop and in a box the window owns: never from here, where a close
  // request could not be answered.
  if (!engine_->Complete()) PostMessage(WM_ENGINE_MISSING, 0, 0);
}

void CTVRPerimoDlg::OnEngineMissing() {
  if (closing_ || !engine_ || engine_->Complete()) return;
  const std::wstring caption = services_.Utilities() ? services_.Utilities()->GetProgramName() : std::wstring();
  platform::Prompts().ShowMessage(m_hWnd, engine_->Problem(), caption, MB_OK | MB_ICONERROR);
}

void CTVRPerimoDlg::CreateInsertPrompt() {
  if (!insertPrompt_ || !insertPrompt_->Create(this)) return;
  // Centred over the main window, hidden until a pass finds the list empty.
  const RECT owner = GetWindowRect();
  const RECT prompt = insertPrompt_->GetWindowRect();
  const int width = prompt.right - prompt.left;
  const int height = prompt.bottom - prompt.top;
  insertPrompt_->MoveWindow(owner.left + (owner.right - owner.left - width) / 2,
                            owner.top + (owner.bottom - owner.top - height) / 2, width, height, false);
  insertPrompt_->ShowWindow(SW_HIDE);
}

app::PassScheduler::Host CTVRPerimoDlg::PassHost() {
  return {
      [this](unsigned passNumber, app::PassScheduler::StartedPass& started) { return StartPass(passNumber, started); },
      [this] { return m_hWnd && ::SetTimer(m_hWnd, kDiscoveryTimer, kDiscoveryGatherMs, nullptr) != 0; },
      [this] { ::KillTimer(m_hWnd, kDiscoveryTimer); }};
}

bool CTVRPerimoDlg::StartPass(unsigned passNumber, app::PassScheduler::StartedPass& started) {
  if (closing_ || !driveTable_) return false;
  framework::WorkerRegistry::Ticket ticket = RegisterWorker();
  if (!ticket) return false;
  discovery::OpenForLength engineOpen;
  if (engine_ && engine_->createFile) {
    auto open = engine_->createFile;
    // The engine stays loaded while the window lives, and the window outlives every pass.
    engineOpen = [open](const wchar_t* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags) {
      return open(path, access, shareMode, nullptr, disposition, flags, nullptr);
    };
  }
  auto thread = std::make_unique<CTVRListThread>(mailbox_, std::move(engineOpen), 0, std::move(ticket));
  thread->SetPassNumber(passNumber);
  // Only for comparing with WM_LIST_THREAD_DONE: the object deletes itself as its thread ends.
  started.pass = thread.get();
  return framework::StartWorker(std::move(thread), &started.thread);
}

bool CTVRPerimoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (skin_.OnWndMsg(m_hWnd, message, wParam, lParam, result)) return true;
  if (header_.OnWndMsg(message, wParam, result)) return true;
  switch (message) {
    case WM_NULL:
      // The drive list passes its row buttons' clicks on as message 0 with the button's id; the
      // message then goes on as any other.
      if (wParam != 0 && lParam == 0 && driveList_.IsRowButton(static_cast<UINT>(wParam)))
        OnRowButton(static_cast<UINT>(wParam));
      break;
    case WM_DEVICECHANGE:
      OnDeviceChange(wParam, lParam);
      break;
    case WM_TIMER:
      if (wParam == kDiscoveryTimer) {
        passes_.OnGatherTimer();
        *result = 0;
        return true;
      }
      if (wParam == ErasureStation::kTimer) {
        station_.OnTick();
        *result = 0;
        return true;
      }
      break;
    case WM_QUERYENDSESSION:
      *result = OnQueryEndSession();
      return true;
    case WM_ENDSESSION:
      OnEndSession(wParam != FALSE);
      *result = 0;
      return true;
    case WM_APPLY_DISK_SURVEY:
      *result = OnApplySurvey(reinterpret_cast<const discovery::DiskSurvey*>(lParam));
      return true;
    case WM_DRIVES_NONE:
    case WM_DRIVES_PRESENT:
      OnDrivesChanged();
      // A job that formatted its disk: the row shows the new volume once a pass has found it.
      if (message == WM_DRIVES_PRESENT && wParam == shredding::kJobEndedVolumesChanged) StartDiscovery();
      break;
    case WM_LIST_THREAD_DONE:
      passes_.OnPassEnded(reinterpret_cast<const CTVRListThread*>(wParam), static_cast<unsigned>(lParam));
      break;
    case WM_ENGINE_MISSING:
      OnEngineMissing();
      return true;
    case WM_DRIVE_PROGRESS:
      rows_.OnProgress(static_cast<std::uint32_t>(wParam));
      *result = 0;
      return true;
    case WM_SHOW_PENDING_ROWS:
      rows_.OnSlice();
      *result = 0;
      return true;
    case WM_GETMINMAXINFO:
      frame_.OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      *result = 0;
      return true;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) frame_.OnSize(LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_DPICHANGED:
      // The dialog manager first gives the controls their fonts at the new DPI (and lays them out its
      // way); the window's own layout then puts every place right.
      *result = DefWindowProc(message, wParam, lParam);
      ApplyDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return true;
    case WM_PAINT:
      if (OnPaintMinimised()) {
        *result = 0;
        return true;
      }
      break;
    case WM_QUERYDRAGICON:
      *result = reinterpret_cast<LRESULT>(icon_);
      return true;
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_UPDATE_CHECK_DONE:
      OnUpdateCheckDone(static_cast<int>(wParam));
      *result = 0;
      return true;
    default:
      if (bringToFrontMessage_ != 0 && message == bringToFrontMessage_) {
        BringToFront();
        *result = 0;
        return true;
      }
      if (message == progress::TaskbarProgress::ButtonCreatedMessage() && taskbar_) taskbar_->OnButtonCreated();
      break;
  }
  return framework::CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CTVRPerimoDlg::BringToFront() {
  if (::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
  // A dialog the window shows (settings, warning) is what the operator must see.
  HWND front = ::GetLastActivePopup(m_hWnd);
  ::SetForegroundWindow(front ? front : m_hWnd);
}

void CTVRPerimoDlg::OnRowButton(UINT controlId) {
  if (discovery::DriveRecordPtr record = driveList_.RecordOfControl(controlId)) erasures_.OnRowButton(record);
}

ui::WindowSkin::Look CTVRPerimoDlg::LookOf(UINT message, HWND control) {
  const int id = control ? ::GetDlgCtrlID(control) : 0;
  // The texts on the grey panel.
  if (message == WM_CTLCOLORSTATIC && (id == IDC_INFO_TEXT || id == IDC_WARNING_TEXT))
    return ui::WindowSkin::Look::Panel;
  // Other static texts lie on the white background: nothing is painted behind them but their text.
  return ui::WindowSkin::DefaultLook(message);
}

void CTVRPerimoDlg::PaintPanel(HDC dc, const RECT& client) const {
  const SIZE picture = ui::BitmapSize(infoBackground_.get());
  if (picture.cx <= 0 || picture.cy <= 0) return;
  const RECT place = frame_.PanelRect(client.right);
  framework::unique_hdc memory(::CreateCompatibleDC(dc));
  if (!memory) return;
  framework::select_object selected(memory.get(), infoBackground_.get());
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  if (width == picture.cx && height == picture.cy) {
    ::BitBlt(dc, place.left, place.top, width, height, memory.get(), 0, 0, SRCCOPY);
    return;
  }
  // Narrower than the picture: a window smaller than its template.
  const int oldMode = ::SetStretchBltMode(dc, HALFTONE);
  POINT oldOrigin{};
  ::SetBrushOrgEx(dc, 0, 0, &oldOrigin);
  ::StretchBlt(dc, place.left, place.top, width, height, memory.get(), 0, 0, picture.cx, picture.cy, SRCCOPY);
  ::SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
  ::SetStretchBltMode(dc, oldMode);
}

bool CTVRPerimoDlg::OnPaintMinimised() {
  if (!::IsIconic(m_hWnd)) return false;
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  const RECT client = GetClientRect();
  const int width = ::GetSystemMetrics(SM_CXICON);
  const int height = ::GetSystemMetrics(SM_CYICON);
  ::DrawIcon(dc, (client.right - width + 1) / 2, (client.bottom - height + 1) / 2, icon_);
  ::EndPaint(m_hWnd, &paint);
  return true;
}

progress::RowPresenter::Target CTVRPerimoDlg::RowTarget() {
  return {[this](int row, const discovery::DriveRecord& record) { driveList_.ShowRecord(row, record); },
          [this] { return PostMessage(WM_SHOW_PENDING_ROWS) != FALSE; },
          [this](const progress::ErasureSummary& summary) {
            if (taskbar_) taskbar_->Show(summary);
          }};
}

void CTVRPerimoDlg::OnDestroy() {
  station_.Stop();
  diskNotifications_.reset();
  passes_.DropTimer();
  // Workers still running (the window may end before they do) must not reach a window handle that
  // another window may get next. Not under the table's lock: the sends on their way are answered here.
  if (mailbox_) mailbox_->Clear();
}

namespace {

// A volume, or the interface of a disk: the two kinds of message that say the disks may have changed.
bool AnnouncesADisk(const DEV_BROADCAST_HDR* header) {
  if (!header || header->dbch_size < sizeof(DEV_BROADCAST_HDR)) return false;
  if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) return true;
  if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name))
    return false;
  const auto* deviceInterface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
  return IsEqualGUID(deviceInterface->dbcc_classguid, platform::kDiskInterfaceClass) != FALSE;
}

}  // namespace

void CTVRPerimoDlg::OnDeviceChange(WPARAM event, LPARAM header) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
  if (!AnnouncesADisk(reinterpret_cast<const DEV_BROADCAST_HDR*>(header))) return;
  ScheduleDiscovery();
  if (event == DBT_DEVICEARRIVAL && insertPrompt_ && insertPrompt_->HasWindow()) insertPrompt_->ShowWindow(SW_HIDE);
}

bool CTVRPerimoDlg::OnApplySurvey(const discovery::DiskSurvey* survey) {
  if (!driveTable_ || !survey) return false;
  const discovery::SurveyOutcome outcome = discovery::ApplySurvey(*driveTable_, *survey);
  // Another stick under a number that a listed one had: the old row goes before the new one comes.
  for (std::int32_t row : outcome.removedRows) driveList_.DeleteRow(row);
  if (outcome.deferredDisk) passes_.WaitForPurge();
  // The new records' rows, in the order the records were linked, so rows and records stay aligned.
  for (std::int32_t row : outcome.insertedRows) driveList_.InsertRow(row);
  driveList_.ShowTable(*driveTable_);
  if (outcome.anyRecord) driveList_.FitIdentityColumns();
  // Sticks listed when the window opened are never started by the station.
  if (firstSurveyApplied_) station_.OnSticksArrived(outcome.insertedRecords);
  firstSurveyApplied_ = true;
  return outcome.anyRecord;
}

void CTVRPerimoDlg::OnDrivesChanged() {
  if (driveTable_) {
    // A removed record goes with its row at once; a worker that still holds it keeps it alive.
    const std::vector<std::int32_t> purged = driveTable_->purgeStale();
    for (std::int32_t row : purged) driveList_.DeleteRow(row);
    driveList_.TrimRows(driveTable_->count());
    // The stick that waited for the erasure of the one that had its number is listed now.
    if (!purged.empty()) passes_.OnRecordsPurged();
    // A job that ended has asked for its own row (it posts WM_DRIVE_PROGRESS before it sends this), so
    // the rows are not all written again here: with many jobs ending at once that would keep the window
    // from its other messages for seconds.
    rows_.ShowTaskbar();
  }
  if (!insertPrompt_ || !insertPrompt_->HasWindow()) return;
  insertPrompt_->ShowWindow(driveList_.GetItemCount() >= 1 ? SW_HIDE : SW_SHOW);
}

void CTVRPerimoDlg::OnCancel() {
  // A second Escape or close click while the workers finish changes nothing.
  if (closing_ || askingToClose_ || !MayAbortRunningErasures()) return;
  closing_ = true;
  StopWorkers();
  framework::CDialog::OnCancel();
}

BOOL CTVRPerimoDlg::OnQueryEndSession() {
  framework::Trace(L"WM_QUERYENDSESSION");
  if (driveTable_ && driveTable_->anyBusy()) {
    // An erasure cut off by the end of the session leaves a half-erased stick without a report: ask
    // Windows to let the operator decide, with the reason on its screen.
    shutdownBlockReason_ =
        services_.Languages() ? services_.Languages()->GetText(L"shutdown_block_reason") : std::wstring();
    if (shutdownBlockReason_.empty()) shutdownBlockReason_ = L"Erasures are running.";
    ::ShutdownBlockReasonCreate(m_hWnd, shutdownBlockReason_.c_str());
    return FALSE;
  }
  if (!shutdownBlockReason_.empty()) {
    ::ShutdownBlockReasonDestroy(m_hWnd);
    shutdownBlockReason_.clear();
  }
  return TRUE;
}

void CTVRPerimoDlg::OnEndSession(bool ending) {
  framework::Trace(L"WM_ENDSESSION %d", ending ? 1 : 0);
  if (!ending) return;
  // The session ends whatever we answered: every erasure is aborted and its report written before the
  // process is torn down, as when the window is closed.
  if (!closing_) {
    StopWorkers();
    EndDialog(IDCANCEL);
  }
  if (!shutdownBlockReason_.empty()) ::ShutdownBlockReasonDestroy(m_hWnd);
  shutdownBlockReason_.clear();
}

void CTVRPerimoDlg::StopWorkers() {
  closing_ = true;
  passes_.Stop();
  // No stick starts by itself while the window waits for the workers.
  station_.Stop();
  if (workers_.Running() == 0) return;
  // Every engine polls its record's abort flag; the workers then report, write their reports and end.
  // Their last messages to this window are answered while we wait.
  if (driveTable_) driveTable_->abortAll();
  workers_.WaitPumping();
}
