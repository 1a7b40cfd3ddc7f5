// CTVRInfoDlg: the about box behind the main window's About button. Header and footer pictures, a
// heading, the product name and the program's version, the versions of the outside components (each
// "not installed" where it is missing), the report folder and the copyright; it closes with its one
// button.
#pragma once

#include <windows.h>

#include <string>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/unique_resource.h"
#include "localisation/language_manager.h"
#include "settings/settings_store.h"
#include "ui/controls/picture_ex.h"
#include "ui/skin/window_skin.h"

class CTVRInfoDlg : public framework::CDialog {
 public:
  // `versionFile`: the file whose version is shown; the program's own when empty.
  explicit CTVRInfoDlg(framework::CWnd* parent = nullptr, std::wstring versionFile = {});
  ~CTVRInfoDlg() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(framework::CDataExchange* dx) override;
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  std::wstring Text(const wchar_t* key) const;
  void LoadSkinPicture(CPictureEx& picture, const wchar_t* key);
  void ShowComponentVersions();
  ui::WindowSkin::Look LookOf(UINT message, HWND control) const;

  // The process-wide services, taken in the constructor; the main window owns them.
  settings::SettingsStore* settingsStore_ = nullptr;
  CTVRLanguageManager* languages_ = nullptr;
  ui::WindowSkin skin_{[this](UINT message, HWND control) { return LookOf(message, control); }};
  framework::unique_hfont headingFont_;
  std::wstring versionFile_;

  CPictureEx headerPicture_;
  CPictureEx footerPicture_;
  framework::CStatic heading_;
  framework::CStatic productLabel_;
  framework::CStatic productName_;
  framework::CStatic versionLabel_;
  framework::CStatic programVersion_;
  framework::CButton closeButton_;
};
