#include "app/perimo_dlg.h"

CTVRPerimoDlg::CTVRPerimoDlg(framework::CWnd* parent) : CDialog(IDD_PERIMO_DIALOG, parent) {
  icon_ = ::LoadIconW(framework::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
  settingsStore_ = settings::GetSettingsStore();
  systemUtilities_ = settings::GetSystemUtilities();
  // UPDATE SERVICE: taken here from its accessor once the updater exists.
  languageManager_ = CTVRLanguageManager::Instance();
  driveTable_ = std::make_unique<discovery::DriveTable>();
  // INSERT PROMPT: construct the insert-USB dialog object (no parent, no window yet).
}

CTVRPerimoDlg::~CTVRPerimoDlg() {
  // The window may have ended without OnCancel (from OnInitDialog, or the session ending): no worker may
  // outlive the shared state either way.
  StopWorkers();
  // SERVICES: release the system-information service (WMI) and delete it.
  driveTable_.reset();
  // INSERT PROMPT: delete the insert-USB dialog.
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
  // LAYOUT: skin pictures, header buttons, drive-list columns and extra-field columns.
  SetWindowText(languageManager_->GetText(L"product_name"));
  welcomeText_.SetWindowText(languageManager_->GetText(L"welcome_txt"));
  rowHeightImages_.reset(::ImageList_Create(18, 18, ILC_COLOR4, 0, 0));
  driveList_.SetImageList(rowHeightImages_.get(), LVSIL_SMALL);
  // DISCOVERY: create the insert prompt's window and start the first discovery pass.
  return TRUE;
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
