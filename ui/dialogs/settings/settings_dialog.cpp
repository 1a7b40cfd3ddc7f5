#include "ui/dialogs/settings/settings_dialog.h"

#include <commctrl.h>

#include <utility>

#include "framework/system_error.h"
#include "framework/text_format.h"
#include "framework/trace.h"
#include "platform/operator_prompts.h"
#include "platform/shell_folder.h"
#include "settings/registry.h"
#include "ui/controls/language_picture.h"
#include "ui/dialogs/settings/algorithm_choices.h"
#include "ui/dialogs/settings/report_component_setup.h"
#include "ui/dialogs/settings/settings_ids.h"

namespace {

// The result code of a consent prompt the operator declined: no error to tell.
constexpr HRESULT kElevationDeclined = HRESULT_FROM_WIN32(ERROR_CANCELLED);

bool IsCheckBox(int id) {
  return id == IDC_START_AUTO || id == IDC_FORMAT_AUTO || id == IDC_WARN_BEFORE_ERASURE || id == IDC_UPDATE_ACTIVATE;
}

}  // namespace

CTVRSettingsDlg::CTVRSettingsDlg(framework::CWnd* parent, ui::SettingsDialogContext context)
    : CDialog(IDD_SETTINGS, parent), context_(std::move(context)) {
  settingsStore_ = settings::GetSettingsStore();
  languages_ = CTVRLanguageManager::Instance();
  systemUtilities_ = settings::GetSystemUtilities();
  // Kept as the reference for the whole run: descriptions are read in this language, and
  // SaveLanguage compares the selection with it.
  if (languages_) languageAtStart_ = languages_->GetCurrentIndex();
}

CTVRSettingsDlg::~CTVRSettingsDlg() = default;

void CTVRSettingsDlg::DoDataExchange(framework::CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  framework::DDX_Control(dx, IDC_SETTINGS_HEADER, headerPicture_);
  framework::DDX_Control(dx, IDC_SETTINGS_FOOTER, footerPicture_);
  framework::DDX_Control(dx, IDC_NO_UPDATES_PICTURE, noUpdatesPicture_);
  framework::DDX_Control(dx, IDC_ALGORITHM_LIST, algorithmList_);
  framework::DDX_Control(dx, IDC_LANGUAGE_LIST, languageList_);
  framework::DDX_Control(dx, IDC_START_AUTO, startAutoCheck_);
  framework::DDX_Control(dx, IDC_FORMAT_AUTO, formatAutoCheck_);
  framework::DDX_Control(dx, IDC_WARN_BEFORE_ERASURE, warnCheck_);
  framework::DDX_Control(dx, IDC_UPDATE_ACTIVATE, activateUpdatesCheck_);
  framework::DDX_Control(dx, IDC_UPDATE_DAILY, dailyButton_);
  framework::DDX_Control(dx, IDC_UPDATE_WEEKLY, weeklyButton_);
  framework::DDX_Control(dx, IDC_UPDATE_MONTHLY, monthlyButton_);
  framework::DDX_Control(dx, IDC_SHOW_REPORTS, showReportsButton_);
  framework::DDX_Control(dx, IDC_CONSOLE_SETUP, consoleSetupButton_);
  framework::DDX_Control(dx, IDC_ALGORITHM_DESCRIPTION, description_);
}

BOOL CTVRSettingsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  headerPicture_.SetFit(CPictureEx::Fit::kBandFromLeft);
  footerPicture_.SetFit(CPictureEx::Fit::kBandFromLeft);
  LoadSkinPicture(headerPicture_, L"settings_top");
  LoadSkinPicture(footerPicture_, L"settings_bot");
  SetTexts();
  FillAlgorithmList();
  OfferReportComponentSetup();
  ShowAdvancedOptions();
  ShowUpdateGroup();
  FillLanguageList();
  showReportsButton_.EnableWindow(static_cast<bool>(context_.reportFolder));
  framework::CenterOnOwner(m_hWnd);
  return TRUE;
}

std::wstring CTVRSettingsDlg::Text(const wchar_t* key) const {
  return languages_ ? languages_->GetText(key) : std::wstring();
}

void CTVRSettingsDlg::LoadSkinPicture(CPictureEx& picture, const wchar_t* key) {
  if (languages_) LoadLanguagePicture(picture, *languages_, key, L"JPG");
}

void CTVRSettingsDlg::SetTexts() {
  static constexpr struct {
    int id;
    const wchar_t* key;
  } kTexts[] = {
      {IDOK, L"OK-button"},
      {IDCANCEL, L"Cancel-button"},
      {IDC_ALGORITHM_GROUP, L"shred_algo"},
      {IDC_ALGORITHM_PROMPT, L"choose_algo"},
      {IDC_DESCRIPTION_GROUP, L"Information"},
      {IDC_ADVANCED_GROUP, L"advanced_options"},
      {IDC_START_AUTO, L"adv_start_auto"},
      {IDC_FORMAT_AUTO, L"adv_format_auto"},
      {IDC_WARN_BEFORE_ERASURE, L"settings_warn_before_erasure"},
      {IDC_SHOW_REPORTS, L"view_all_logfiles"},
      {IDC_UPDATE_GROUP, L"automatic_updates"},
      {IDC_UPDATE_TEXT, L"update_check"},
      {IDC_UPDATE_ACTIVATE, L"update_activate"},
      {IDC_UPDATE_DAILY, L"settings_update_day"},
      {IDC_UPDATE_WEEKLY, L"settings_update_week"},
      {IDC_UPDATE_MONTHLY, L"settings_update_month"},
      {IDC_LANGUAGE_GROUP, L"settings_box_language"},
      {IDC_LANGUAGE_PROMPT, L"prefered_langauge"},
  };
  for (const auto& text : kTexts) ::SetDlgItemTextW(m_hWnd, text.id, Text(text.key).c_str());
  // The set-up button's caption comes from the pack as well, where the pack has one.
  const std::wstring setupCaption = Text(L"settings_console_setup");
  if (!setupCaption.empty()) consoleSetupButton_.SetWindowText(setupCaption);
}

// Each entry carries its method number as item data, because positions and numbers differ: with
// methods 0, 1, 2 and 100, method 100 is at position 3. ShowDescription and SaveAlgorithm read the
// number back from there.
void CTVRSettingsDlg::FillAlgorithmList() {
  algorithmList_.ResetContent();
  const std::vector<ui::AlgorithmChoice> choices =
      ui::ListAlgorithms([this](const std::wstring& key) { return Text(key.c_str()); });
  const int stored = settingsStore_ ? settingsStore_->GetShredAlgo() : settings::kDefaultShredAlgo;
  for (const ui::AlgorithmChoice& choice : choices) {
    const int index = algorithmList_.AddString(choice.name);
    // A negative index reports that the entry was not added, so there is nothing to attach a
    // number to.
    if (index < 0) continue;
    algorithmList_.SetItemData(index, static_cast<DWORD_PTR>(choice.number));
    // A stored number that no entry carries leaves the list without a selection.
    if (choice.number == stored) algorithmList_.SetCurSel(index);
  }
  // Selecting an entry from code sends no CBN_SELCHANGE, so the description has to be brought up
  // to date here.
  ShowDescription();
}

// With no selection or no languages the text stays empty, which also clears a description shown
// earlier.
void CTVRSettingsDlg::ShowDescription() {
  const int selection = algorithmList_.GetCurSel();
  std::wstring text;
  if (selection >= 0 && languages_) {
    const int number = static_cast<int>(algorithmList_.GetItemData(selection));
    text = languages_->GetString(languageAtStart_, ui::AlgorithmDescriptionKey(number));
  }
  description_.SetWindowText(text);
}

void CTVRSettingsDlg::OfferReportComponentSetup() {
  // Puts the shield icon on the button, the system's usual sign that an action may ask for
  // administrator rights.
  consoleSetupButton_.SendMessage(BCM_SETSHIELD, 0, TRUE);
  // The component is an optional product: without it the button stays hidden, and nobody is told at
  // every opening of the dialog.
  const HRESULT probe = ui::ProbeReportComponent();
  if (SUCCEEDED(probe)) {
    consoleSetupButton_.ShowWindow(SW_SHOW);
  } else {
    framework::Trace(L"Report component not available: 0x%08lX", static_cast<unsigned long>(probe));
  }
}

void CTVRSettingsDlg::ShowAdvancedOptions() {
  // Start-automatically is never offered, but its stored value goes back unchanged with OK.
  if (settingsStore_ && settingsStore_->GetStartAuto()) startAutoCheck_.SetCheck(BST_CHECKED);
  startAutoCheck_.ShowWindow(SW_HIDE);
  if (settingsStore_ && settingsStore_->GetFormatDrive()) formatAutoCheck_.SetCheck(BST_CHECKED);
  // "ShredWarning" 1 switches the warning off: the box shows the warning itself, so it is ticked for
  // every other value.
  if (!settingsStore_ || !settingsStore_->GetShredWarning()) warnCheck_.SetCheck(BST_CHECKED);
}

// The update controls are shown only if updates exist, are available and are not hidden; otherwise
// a picture takes their place.
void CTVRSettingsDlg::ShowUpdateGroup() {
  ui::UpdateSchedule* updates = context_.updates;
  if (updates && updates->IsAvailable() && !updates->IsHidden()) {
    // Lets OnOK save the schedule; while it is false the stored one is left alone.
    updateGroupShown_ = true;
    // Selected even if the checks are switched off, so that the disabled buttons still hold the
    // schedule for OnOK to save.
    SelectSchedule(updates->GetSchedule());
    if (updates->IsDeactivated()) {
      activateUpdatesCheck_.SetCheck(BST_UNCHECKED);
      EnableScheduleButtons(false);
    } else {
      activateUpdatesCheck_.SetCheck(BST_CHECKED);
    }
    return;
  }
  // Walks the ids as numbers, so the group's controls must keep consecutive ids from
  // IDC_UPDATE_GROUP to IDC_UPDATE_MONTHLY.
  for (int id = IDC_UPDATE_GROUP; id <= IDC_UPDATE_MONTHLY; ++id) ::ShowWindow(GetDlgItem(id), SW_HIDE);
  LoadSkinPicture(noUpdatesPicture_, L"grey_usb");
  noUpdatesPicture_.ShowWindow(SW_SHOW);
}

void CTVRSettingsDlg::FillLanguageList() {
  languageList_.ResetContent();
  // Only the languages loaded at start can be chosen: the library may count a pack added since, which
  // has no entry to be named from.
  const int count = languages_ ? languages_->LanguageCount() : 0;
  // An entry's position serves as its language index here and in SaveLanguage, so the entries must
  // be added in index order and the list must not sort them.
  for (int index = 0; index < count; ++index) languageList_.AddString(languages_->GetString(index, L"Language"));
  if (languageAtStart_ >= 0 && languageAtStart_ < count) languageList_.SetCurSel(languageAtStart_);
}

// Schedules run from 1 to 3 for daily, weekly and monthly, and their button ids must be
// consecutive: 3 gives IDC_UPDATE_DAILY + 2, the monthly button. A value outside that range leaves
// the buttons as they are.
void CTVRSettingsDlg::SelectSchedule(int schedule) {
  if (schedule < 1 || schedule > 3) return;
  ::CheckRadioButton(m_hWnd, IDC_UPDATE_DAILY, IDC_UPDATE_MONTHLY, IDC_UPDATE_DAILY + schedule - 1);
}

// The reverse of SelectSchedule; 0 means that no button is selected. Disabled buttons count as
// well.
int CTVRSettingsDlg::SelectedSchedule() const {
  for (int schedule = 1; schedule <= 3; ++schedule) {
    if (::IsDlgButtonChecked(m_hWnd, IDC_UPDATE_DAILY + schedule - 1) == BST_CHECKED) return schedule;
  }
  return 0;
}

void CTVRSettingsDlg::EnableScheduleButtons(bool enable) {
  dailyButton_.EnableWindow(enable);
  weeklyButton_.EnableWindow(enable);
  monthlyButton_.EnableWindow(enable);
}

void CTVRSettingsDlg::OnAlgorithmSelChange() { ShowDescription(); }

void CTVRSettingsDlg::OnActivateUpdatesClicked() {
  if (activateUpdatesCheck_.GetCheck() != BST_CHECKED) {
    EnableScheduleButtons(false);
    return;
  }
  EnableScheduleButtons(true);
  // Weekly is only the fallback, and the stored schedule on the next line takes precedence. A
  // stored 0 is ignored by SelectSchedule and weekly stays; a stored 3 moves the selection to
  // monthly.
  if (SelectedSchedule() == 0) SelectSchedule(2);
  if (context_.updates) SelectSchedule(context_.updates->GetSchedule());
}

void CTVRSettingsDlg::OnShowLogFiles() {
  if (!context_.reportFolder) return;
  const std::wstring folder = context_.reportFolder();
  const DWORD error = platform::Shell().OpenFolder(m_hWnd, folder);
  if (error == ERROR_SUCCESS) return;
  framework::Trace(L"Report folder %ls not opened: %lu", folder.c_str(), error);
  ShowMessage(Text(L"settings_report_folder_failed") + L"\n" + folder + L"\n\n" + framework::SystemErrorText(error),
              Text(L"product_name"), MB_OK | MB_ICONERROR);
}

// Refuses while an erasure runs, obtains the component unless an earlier click left one, and then
// runs its set-up with this dialog disabled.
void CTVRSettingsDlg::OnManagementConsoleSetup() {
  if (context_.anyErasureRunning && context_.anyErasureRunning()) {
    ShowMessage(Text(L"settings_shred_running"), Text(L"product_name"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (!reportComponent_) {
    // The context can demand elevation; with kBySystem it is used from Vista on, and also when the
    // system's version cannot be asked for. In the remaining cases the component is created in
    // this process.
    const bool elevated = context_.setupRoute == ui::ReportSetupRoute::kElevated ||
                          (context_.setupRoute == ui::ReportSetupRoute::kBySystem &&
                           (!systemUtilities_ || systemUtilities_->IsVistaOrLater()));
    const ui::CreationResult created = elevated ? ui::CreateReportComponentElevated(reportComponent_)
                                                : ui::CreateReportComponentInProcess(reportComponent_);
    if (FAILED(created.result)) {
      reportComponent_.reset();
      // The operator asked for the set-up: a failure is told, a declined consent prompt is not.
      if (created.result != kElevationDeclined) {
        ShowMessage(framework::FormatText(L"Result: 0x%lX Error: %lu", static_cast<unsigned long>(created.result),
                                          static_cast<unsigned long>(created.lastError)),
                    L"Elevation error", MB_OK | MB_ICONERROR);
      }
      return;
    }
  }
  // The component's own dialog is modal to the process; ours waits disabled until it is done.
  EnableWindow(false);
  const HRESULT setup = ui::RunReportComponentSetup(reportComponent_.get());
  // Enabled again before the result is looked at, so the dialog is usable on the failure path too
  // and can own the message box.
  EnableWindow(true);
  ::BringWindowToTop(m_hWnd);
  // After a success the component is kept, so another click runs the set-up without creating it,
  // or asking for consent, again.
  if (SUCCEEDED(setup)) return;
  // A component that failed (or whose server went away) is obtained afresh by the next click.
  reportComponent_.reset();
  framework::Trace(L"RunSetup: 0x%08lX", static_cast<unsigned long>(setup));
  ShowMessage(Text(L"settings_setup_failed") + framework::FormatText(L"\n(0x%08lX)", static_cast<unsigned long>(setup)),
              Text(L"product_name"), MB_OK | MB_ICONERROR);
}

void CTVRSettingsDlg::OnOK() {
  SaveAlgorithm();
  if (settingsStore_) {
    settingsStore_->SetStartAuto(startAutoCheck_.GetCheck() == BST_CHECKED ? 1 : 0);
    settingsStore_->SetFormatDrive(formatAutoCheck_.GetCheck() == BST_CHECKED ? 1 : 0);
    settingsStore_->SetShredWarning(warnCheck_.GetCheck() == BST_CHECKED ? 0 : 1);
  }
  // A schedule the operator was not shown is not overwritten with an empty one.
  if (updateGroupShown_ && context_.updates) {
    context_.updates->SaveSchedule(activateUpdatesCheck_.GetCheck() == BST_CHECKED, SelectedSchedule());
  }
  SaveLanguage();
  CDialog::OnOK();
}

void CTVRSettingsDlg::SaveAlgorithm() {
  // Without a choice the stored method stays: -1 would make every later erasure fail.
  const int selection = algorithmList_.GetCurSel();
  if (selection < 0 || !settingsStore_) return;
  // Without the product's names there is no key to store it under (the store writes nothing then too).
  const std::wstring key = settingsStore_->KeyPath(settings::kShreddingSubKey);
  if (key.empty()) return;
  // The method number from the item data is stored, not the position in the list.
  const auto number = static_cast<DWORD>(algorithmList_.GetItemData(selection));
  settings::WriteRegistryDword(key, L"ShredAlgo", number, false);
}

void CTVRSettingsDlg::SaveLanguage() {
  const int selection = languageList_.GetCurSel();
  // An unchanged selection writes nothing and shows no restart message.
  if (!languages_ || selection < 0 || selection == languageAtStart_) return;
  const std::wstring caption = Text(L"product_name");
  if (!languages_->SetLanguage(selection)) {
    ShowMessage(Text(L"settings_language_bad_setting"), caption, MB_OK | MB_ICONERROR);
    return;
  }
  // Moved only after SetLanguage has succeeded, so a failed attempt still counts as a difference
  // from the language in use.
  languageAtStart_ = selection;
  languageChanged_ = true;
  ShowMessage(Text(L"settings_language_restart"), caption, MB_OK | MB_ICONINFORMATION);
}

void CTVRSettingsDlg::ShowMessage(const std::wstring& text, const std::wstring& caption, UINT flags) const {
  platform::Prompts().ShowMessage(m_hWnd, text, caption, flags);
}

bool CTVRSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  // Checked before the test for BN_CLICKED, which would pass this notification on to the base
  // class.
  if (id == IDC_ALGORITHM_LIST && code == CBN_SELCHANGE) {
    OnAlgorithmSelChange();
    return true;
  }
  // BN_CLICKED is 0, so clicks go on to the switch, while other notification codes go to the base
  // class. OK and Cancel reach it through the default case.
  if (code != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
  switch (id) {
    case IDC_UPDATE_ACTIVATE:
      OnActivateUpdatesClicked();
      return true;
    case IDC_SHOW_REPORTS:
      OnShowLogFiles();
      return true;
    case IDC_CONSOLE_SETUP:
      OnManagementConsoleSetup();
      return true;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

bool CTVRSettingsDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (skin_.OnWndMsg(m_hWnd, message, wParam, lParam, result)) return true;
  return CDialog::OnWndMsg(message, wParam, lParam, result);
}

ui::WindowSkin::Look CTVRSettingsDlg::LookOf(UINT message, HWND control) {
  const bool checkBox = message == WM_CTLCOLORSTATIC && IsCheckBox(::GetDlgCtrlID(control));
  if (checkBox || message == WM_CTLCOLOREDIT) return ui::WindowSkin::Look::TextBox;
  return ui::WindowSkin::Look::White;
}
