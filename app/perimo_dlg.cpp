#include "app/perimo_dlg.h"

#include <dbt.h>

#include <cstdio>

#include "app/drive_list_columns.h"
#include "discovery/discovery_messages.h"
#include "discovery/survey_application.h"

CTVRPerimoDlg::CTVRPerimoDlg(framework::CWnd* parent) : CDialog(IDD_PERIMO_DIALOG, parent) {
  icon_ = ::LoadIconW(framework::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
  settingsStore_ = settings::GetSettingsStore();
  systemUtilities_ = settings::GetSystemUtilities();
  // UPDATE SERVICE: taken here from its accessor once the updater exists.
  languageManager_ = CTVRLanguageManager::Instance();
  driveTable_ = std::make_unique<discovery::DriveTable>();
  insertPrompt_ = std::make_unique<CTVRInsertUSB>();
}

CTVRPerimoDlg::~CTVRPerimoDlg() {
  // The window may have ended without OnCancel (from OnInitDialog, or the session ending): no worker may
  // outlive the shared state either way.
  StopWorkers();
  // SERVICES: release the system-information service (WMI) and delete it.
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
  // SERVICES: connect the system-information service; create the report component instance.
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  whiteBrush_.reset(::CreateSolidBrush(RGB(255, 255, 255)));
  greyBrush_.reset(::CreateSolidBrush(RGB(233, 233, 233)));
  // LAYOUT: skin pictures, header buttons and extra-field columns.
  SetWindowText(languageManager_->GetText(L"product_name"));
  welcomeText_.SetWindowText(languageManager_->GetText(L"welcome_txt"));
  rowHeightImages_.reset(::ImageList_Create(18, 18, ILC_COLOR4, 0, 0));
  InsertDriveListColumns(driveList_, languageManager_);
  driveList_.SetImageList(rowHeightImages_.get(), LVSIL_SMALL);
  CreateInsertPrompt();
  StartDiscovery();
  return TRUE;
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
  auto* thread = new CTVRListThread(m_hWnd, &driveList_, driveTable_.get(), 0, std::move(ticket));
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
      std::printf("WM_QUERYENDSESSION\n");
      std::printf("ENDSESSION_CLOSEAPP\n");
      break;
    case WM_ENDSESSION:
      std::printf("WM_ENDSESSION\n");
      break;
    case discovery::WM_APPLY_DISK_SURVEY:
      *result = driveTable_ && lParam != 0 &&
                discovery::ApplySurvey(*driveTable_, driveList_.GetSafeHwnd(),
                                       *reinterpret_cast<const discovery::DiskSurvey*>(lParam));
      return true;
    case discovery::WM_DRIVES_NONE:
    case discovery::WM_DRIVES_PRESENT:
      OnDrivesChanged();
      break;
    case discovery::WM_LIST_THREAD_DONE:
      OnListThreadDone(wParam, lParam);
      break;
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

void CTVRPerimoDlg::OnDrivesChanged() {
  if (driveTable_) driveTable_->purgeStale(driveList_.GetSafeHwnd());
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

void CTVRPerimoDlg::StopWorkers() {
  closing_ = true;
  if (workers_.Running() == 0) return;
  // Every engine polls its record's abort flag; the workers then report, write their reports and end.
  // Their last messages to this window are answered while we wait.
  if (driveTable_) driveTable_->abortAll();
  workers_.WaitPumping();
}
