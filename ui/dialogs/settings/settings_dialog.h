// CTVRSettingsDlg: the modal settings dialog behind the main window's Settings button. The operator
// chooses the erasure method, formatting after an erasure, whether each erasure is warned of first, the
// update schedule and the language; opens the report folder; and starts the set-up of the report
// component. Nothing is stored before OK, and OK stores only what the dialog shows.
#pragma once

#include <windows.h>

#include "framework/com_ptr.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/unique_resource.h"
#include "localisation/language_manager.h"
#include "settings/settings_store.h"
#include "settings/system_utilities.h"
#include "ui/controls/picture_ex.h"
#include "ui/skin/window_skin.h"
#include "ui/dialogs/settings/settings_dialog_context.h"

class CTVRSettingsDlg : public framework::CDialog {
 public:
  explicit CTVRSettingsDlg(framework::CWnd* parent = nullptr, ui::SettingsDialogContext context = {});
  ~CTVRSettingsDlg() override;

  // OK recorded another language for the next start.
  bool LanguageChanged() const noexcept { return languageChanged_; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(framework::CDataExchange* dx) override;
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::wstring Text(const wchar_t* key) const;
  void LoadSkinPicture(CPictureEx& picture, const wchar_t* key);
  void SetTexts();
  void FillAlgorithmList();
  void ShowDescription();
  void OfferReportComponentSetup();
  void ShowAdvancedOptions();
  void ShowUpdateGroup();
  void FillLanguageList();
  void SelectSchedule(int schedule);
  int SelectedSchedule() const;
  void EnableScheduleButtons(bool enable);
  void SaveAlgorithm();
  void SaveLanguage();
  void ShowMessage(const std::wstring& text, const std::wstring& caption, UINT flags) const;

  void OnAlgorithmSelChange();
  void OnActivateUpdatesClicked();
  void OnShowLogFiles();
  void OnManagementConsoleSetup();
  static ui::WindowSkin::Look LookOf(UINT message, HWND control);

  ui::WindowSkin skin_{LookOf};
  ui::SettingsDialogContext context_;
  // The process-wide services, taken in the constructor; the main window owns them.
  settings::SettingsStore* settingsStore_ = nullptr;
  CTVRLanguageManager* languages_ = nullptr;
  settings::SystemUtilities* systemUtilities_ = nullptr;
  // The component for its set-up: none until a set-up click obtains it, then kept for later clicks.
  framework::com_ptr<IUnknown> reportComponent_;
  // The language shown when the dialog opened; after OK, the one recorded for the next start.
  int languageAtStart_ = 0;
  bool languageChanged_ = false;
  // The update group was offered: only then does OK store a schedule.
  bool updateGroupShown_ = false;

  CPictureEx headerPicture_;
  CPictureEx footerPicture_;
  CPictureEx noUpdatesPicture_;
  framework::CComboBox algorithmList_;
  framework::CComboBox languageList_;
  framework::CButton startAutoCheck_;
  framework::CButton formatAutoCheck_;
  framework::CButton warnCheck_;
  framework::CButton activateUpdatesCheck_;
  framework::CButton dailyButton_;
  framework::CButton weeklyButton_;
  framework::CButton monthlyButton_;
  framework::CButton showReportsButton_;
  framework::CButton consoleSetupButton_;
  framework::CStatic description_;
};
