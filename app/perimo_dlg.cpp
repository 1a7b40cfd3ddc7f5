#include "app/perimo_dlg.h"

#include <dbt.h>

#include "framework/trace.h"
#include "messaging/window_messages.h"
#include "platform/operator_prompts.h"

CTVRPerimoDlg::CTVRPerimoDlg(framework::CWnd* parent) : CDialog(IDD_PERIMO_DIALOG, parent) {
  icon_ = ::LoadIconW(framework::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
  settingsStore_ = settings::GetSettingsStore();
  systemUtilities_ = settings::GetSystemUtilities();
  languageManager_ = CTVRLanguageManager::Instance();
  driveTable_ = std::make_unique<discovery::DriveTable>();
  insertPrompt_ = std::make_unique<CTVRInsertUSB>();
}

CTVRPerimoDlg::~CTVRPerimoDlg() {
  // The window may have ended without OnCancel (from OnInitDialog, or the session ending): no worker may
  // outlive the shared state either way.
  StopWorkers();
  driveTable_.reset();
  insertPrompt_.reset();
  delete settingsStore_;
  delete systemUtilities_;
  if (languageManager_) languageManager_->Release();
  delete languageManager_;
  whiteBrush_.reset();
  greyBrush_.reset();
  reportComponent_.reset();
}

void CTVRPerimoDlg::DoDataExchange(framework::CDataExchange* dx) {
  framework::CDialog::DoDataExchange(dx);
  framework::DDX_Control(dx, IDC_DRIVE_LIST, driveList_);
  framework::DDX_Control(dx, IDC_WELCOME_TEXT, welcomeText_);
  framework::DDX_Control(dx, IDC_SETTINGS_BUTTON, settingsButton_);
  framework::DDX_Control(dx, IDC_ABOUT_BUTTON, aboutButton_);
  framework::DDX_Control(dx, IDC_UPDATE_BUTTON, updateButton_);
  framework::DDX_Control(dx, IDC_BOTTOM_PICTURE, bottomPicture_);
  framework::DDX_Control(dx, IDC_INFO_TEXT, infoText_);
  framework::DDX_Control(dx, IDC_WARNING_TEXT, warningText_);
  framework::DDX_Control(dx, IDC_HEADER_PICTURE, headerPicture_);
  framework::DDX_Control(dx, IDC_BOTTOM_LOGO, bottomLogo_);
}

BOOL CTVRPerimoDlg::OnInitDialog() {
  framework::CDialog::OnInitDialog();
  // Without a language file there is no text to show: the manager has told the operator why.
  if (!languageManager_ || !languageManager_->HasLanguages()) {
    EndDialog(IDOK);
    return TRUE;
  }
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  whiteBrush_.reset(::CreateSolidBrush(RGB(255, 255, 255)));
  greyBrush_.reset(::CreateSolidBrush(RGB(233, 233, 233)));
  SetWindowText(languageManager_->GetText(L"product_name"));
  welcomeText_.SetWindowText(languageManager_->GetText(L"welcome_txt"));
  rowHeightImages_.reset(::ImageList_Create(18, 18, ILC_COLOR4, 0, 0));
  driveList_.InsertFixedColumns([this](const wchar_t* key) { return languageManager_->GetText(key); });
  driveList_.SetImageList(rowHeightImages_.get(), LVSIL_SMALL);
  CreateInsertPrompt();
  erasures_.RefreshInfoTexts();
  LoadEngine();
  StartDiscovery();
  return TRUE;
}

void CTVRPerimoDlg::LoadEngine() {
  const std::wstring path = systemUtilities_ ? systemUtilities_->GetLibraryPath(shredding::kEngineLibraryName)
                                             : std::wstring(shredding::kEngineLibraryName);
  engine_ = shredding::EngineLibrary::Load(path);
  // Told once, from the message loop and in a box the window owns: never from here, where a close
  // request could not be answered.
  if (!engine_->Complete()) PostMessage(WM_ENGINE_MISSING, 0, 0);
}

void CTVRPerimoDlg::OnEngineMissing() {
  if (closing_ || !engine_ || engine_->Complete()) return;
  const std::wstring caption = systemUtilities_ ? systemUtilities_->GetProgramName() : std::wstring();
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

void CTVRPerimoDlg::StartDiscovery() {
  if (closing_ || !driveTable_) return;
  if (DiscoveryRunning()) {
    passPending_ = true;
    return;
  }
  framework::WorkerRegistry::Ticket ticket = RegisterWorker();
  if (!ticket) return;
  discovery::OpenForLength engineOpen;
  if (engine_ && engine_->createFile) {
    auto open = engine_->createFile;
    // The engine stays loaded while the window lives, and the window outlives every pass.
    engineOpen = [open](const wchar_t* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags) {
      return open(path, access, shareMode, nullptr, disposition, flags, nullptr);
    };
  }
  auto* thread = new CTVRListThread(m_hWnd, std::move(engineOpen), 0, std::move(ticket));
  if (!thread->CreateThread(CREATE_SUSPENDED)) {
    delete thread;  // it never ran, so it did not delete itself
    return;
  }
  thread->m_bAutoDelete = true;
  thread->SetPassNumber(++passNumber_);
  listThreadHandle_ = thread->DuplicateThreadHandle();
  listThread_ = thread;
  passRunning_ = true;
  passPending_ = false;
  thread->ResumeThread();
}

bool CTVRPerimoDlg::DiscoveryRunning() {
  if (!passRunning_) return false;
  // Should its end message never arrive, a pass whose thread has ended is over all the same.
  DWORD exitCode = 0;
  if (listThreadHandle_ && ::GetExitCodeThread(listThreadHandle_.get(), &exitCode) && exitCode != STILL_ACTIVE)
    passRunning_ = false;
  return passRunning_;
}

bool CTVRPerimoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_DEVICECHANGE:
      OnDeviceChange(wParam, lParam);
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
      break;
    case WM_LIST_THREAD_DONE:
      OnListThreadDone(wParam, lParam);
      break;
    case WM_ENGINE_MISSING:
      OnEngineMissing();
      return true;
    default:
      break;
  }
  return framework::CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CTVRPerimoDlg::OnDeviceChange(WPARAM event, LPARAM header) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
  const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_HDR*>(header);
  if (!broadcast || broadcast->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
  StartDiscovery();
  if (event == DBT_DEVICEARRIVAL && insertPrompt_ && insertPrompt_->HasWindow()) insertPrompt_->ShowWindow(SW_HIDE);
}

bool CTVRPerimoDlg::OnApplySurvey(const discovery::DiskSurvey* survey) {
  if (!driveTable_ || !survey) return false;
  const discovery::SurveyOutcome outcome = discovery::ApplySurvey(*driveTable_, *survey);
  // The new records' rows, in the order the records were linked, so rows and records stay aligned.
  for (std::int32_t row : outcome.insertedRows) driveList_.InsertRow(row);
  driveList_.ShowTable(*driveTable_);
  if (outcome.anyRecord) driveList_.FitIdentityColumns();
  return outcome.anyRecord;
}

void CTVRPerimoDlg::OnDrivesChanged() {
  if (driveTable_) {
    // A removed record goes with its row at once; a worker that still holds it keeps it alive.
    for (std::int32_t row : driveTable_->purgeStale()) driveList_.DeleteRow(row);
    driveList_.TrimRows(driveTable_->count());
  }
  if (!insertPrompt_ || !insertPrompt_->HasWindow()) return;
  insertPrompt_->ShowWindow(driveList_.GetItemCount() >= 1 ? SW_HIDE : SW_SHOW);
}

void CTVRPerimoDlg::OnListThreadDone(WPARAM thread, LPARAM passNumber) {
  // The end of an earlier pass (its object may have had the address of the current one) changes nothing.
  if (reinterpret_cast<CTVRListThread*>(thread) != listThread_ || static_cast<UINT>(passNumber) != passNumber_) return;
  // The pass has delivered everything; what is left of its thread touches nothing of the window's.
  passRunning_ = false;
  listThread_ = nullptr;
  listThreadHandle_.reset();
  if (passPending_) StartDiscovery();
}

void CTVRPerimoDlg::OnCancel() {
  // A second Escape or close click while the workers finish changes nothing.
  if (closing_) return;
  closing_ = true;
  StopWorkers();
  framework::CDialog::OnCancel();
}

BOOL CTVRPerimoDlg::OnQueryEndSession() {
  framework::Trace(L"WM_QUERYENDSESSION");
  if (driveTable_ && driveTable_->anyBusy()) {
    // An erasure cut off by the end of the session leaves a half-erased stick without a report: ask
    // Windows to let the operator decide, with the reason on its screen.
    shutdownBlockReason_ = languageManager_ ? languageManager_->GetText(L"shutdown_block_reason") : std::wstring();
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
  if (workers_.Running() == 0) return;
  // Every engine polls its record's abort flag; the workers then report, write their reports and end.
  // Their last messages to this window are answered while we wait.
  if (driveTable_) driveTable_->abortAll();
  workers_.WaitPumping();
}
