/*
 * Fills a modal about box with texts and pictures from the language manager and with the versions
 * of the program and its components. The constructor only fetches the services; what needs a
 * window waits for OnInitDialog, which binds the controls, makes the heading's font and then
 * writes the contents. Either service may be null: without the settings store the product name
 * comes from the language pack, and without the language manager its texts are empty and no
 * picture is loaded. Messages pass through the skin first, then the DPI handling here, then the
 * base dialog.
 */
#include "ui/dialogs/info/info_dialog.h"

#include <cwchar>
#include <utility>

#include "components/language/language_library.h"
#include "components/update/TVRUpdate.h"
#include "framework/dialog.h"
#include "reports/report_naming.h"
#include "settings/system_utilities.h"
#include "shredding/engine_library.h"
#include "ui/controls/language_picture.h"
#include "ui/controls/scaled_bitmap.h"
#include "ui/dialogs/info/component_versions.h"
#include "ui/dialogs/info/info_ids.h"

namespace {

// The heading: the dialog font, bold, 16 pixels high at 96 DPI and as much larger as the dialog is drawn.
framework::unique_hfont CreateHeadingFont(UINT dpi) {
  LOGFONTW font{};
  // A positive height asks for the whole character cell, where a negative one would ask for the
  // character height without the internal leading. At 144 DPI it is 24.
  font.lfHeight = ui::ScaleForDpi(16, dpi);
  font.lfWeight = FW_BOLD;
  font.lfPitchAndFamily = FF_SWISS;
  // The structure starts zeroed, so the last character stays a terminator however long the name
  // is.
  wcsncpy(font.lfFaceName, L"MS Shell Dlg", LF_FACESIZE - 1);
  return framework::unique_hfont(::CreateFontIndirectW(&font));
}

}  // namespace

CTVRInfoDlg::CTVRInfoDlg(framework::CWnd* parent, std::wstring versionFile)
    : CDialog(IDD_INFO, parent), versionFile_(std::move(versionFile)) {
  settingsStore_ = settings::GetSettingsStore();
  languages_ = CTVRLanguageManager::Instance();
}

CTVRInfoDlg::~CTVRInfoDlg() = default;

void CTVRInfoDlg::DoDataExchange(framework::CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  framework::DDX_Control(dx, IDC_INFO_HEADER, headerPicture_);
  framework::DDX_Control(dx, IDC_INFO_FOOTER, footerPicture_);
  framework::DDX_Control(dx, IDC_INFO_HEADING, heading_);
  framework::DDX_Control(dx, IDC_PRODUCT_LABEL, productLabel_);
  framework::DDX_Control(dx, IDC_PRODUCT_NAME, productName_);
  framework::DDX_Control(dx, IDC_VERSION_LABEL, versionLabel_);
  framework::DDX_Control(dx, IDC_PROGRAM_VERSION, programVersion_);
  framework::DDX_Control(dx, IDOK, closeButton_);
}

BOOL CTVRInfoDlg::OnInitDialog() {
  // Has to come first: the members used below reach their controls through DoDataExchange.
  CDialog::OnInitDialog();
  headingFont_ = CreateHeadingFont(framework::WindowDpi(m_hWnd));
  // The fit is set before the pictures are loaded, because it decides whether showing a picture
  // resizes the control. Both bands keep their place in the template.
  headerPicture_.SetFit(CPictureEx::Fit::kBandFromLeft);
  footerPicture_.SetFit(CPictureEx::Fit::kBandFromLeft);
  LoadSkinPicture(headerPicture_, L"settings_top");
  LoadSkinPicture(footerPicture_, L"settings_bot");
  heading_.SetFont(headingFont_.get(), true);
  productLabel_.SetWindowText(Text(L"main_about_product_name"));
  productName_.SetWindowText(settingsStore_ ? settingsStore_->ProductName() : Text(L"product_name"));
  versionLabel_.SetWindowText(Text(L"main_about_program_version"));
  settings::SystemUtilities* utilities = settings::GetSystemUtilities();
  // The fallback is the same word the dialog shows for a file without version information.
  programVersion_.SetWindowText(utilities ? utilities->GetFileVersionText(versionFile_) : std::wstring(L"none"));
  heading_.SetWindowText(Text(L"information"));
  closeButton_.SetWindowText(Text(L"Close"));
  ShowComponentVersions();
  ::SetDlgItemTextW(m_hWnd, IDC_REPORT_FOLDER_LABEL, Text(L"about_report_folder").c_str());
  ::SetDlgItemTextW(m_hWnd, IDC_REPORT_FOLDER, reports::GetReportFolder().c_str());
  ::SetDlgItemTextW(m_hWnd, IDC_COPYRIGHT, Text(L"about_copyright").c_str());
  framework::CenterOnOwner(m_hWnd);
  // TRUE lets the system give the focus to the first control that can take it.
  return TRUE;
}

void CTVRInfoDlg::ShowComponentVersions() {
  const std::wstring notInstalled = Text(L"about_not_installed");
  // Writes one label and its version. An empty version stands for a component that could not be
  // found or asked, so the readers need no separate error result.
  auto show = [&](int labelId, const wchar_t* labelKey, int versionId, const std::wstring& version) {
    ::SetDlgItemTextW(m_hWnd, labelId, Text(labelKey).c_str());
    ::SetDlgItemTextW(m_hWnd, versionId, (version.empty() ? notInstalled : version).c_str());
  };
  show(IDC_ENGINE_LABEL, L"about_engine_version", IDC_ENGINE_VERSION,
       ui::LibraryVersion(shredding::kEngineLibraryName));
  show(IDC_LANGUAGE_LIBRARY_LABEL, L"about_language_library_version", IDC_LANGUAGE_LIBRARY_VERSION,
       ui::LibraryVersion(tvrlanguage::kLibraryFileName));
  show(IDC_LANGUAGE_PACK_LABEL, L"about_language_pack_version", IDC_LANGUAGE_PACK_VERSION,
       languages_ ? ui::LanguagePackVersion(*languages_) : std::wstring());
  show(IDC_REPORT_COMPONENT_LABEL, L"about_report_component_version", IDC_REPORT_COMPONENT_VERSION,
       ui::ReportComponentVersion());
  show(IDC_UPDATER_LABEL, L"about_updater_version", IDC_UPDATER_VERSION,
       ui::LibraryVersion(tvrupdate::kLibraryFileName));
}

// Gives an empty text without a language manager, which spares the callers a check.
std::wstring CTVRInfoDlg::Text(const wchar_t* key) const {
  return languages_ ? languages_->GetText(key) : std::wstring();
}

void CTVRInfoDlg::LoadSkinPicture(CPictureEx& picture, const wchar_t* key) {
  // The result is not used: a picture that cannot be loaded does not keep the dialog from opening.
  if (languages_) LoadLanguagePicture(picture, *languages_, key, L"JPG");
}

bool CTVRInfoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // A message the skin has answered goes no further, not even to the DPI handling below.
  if (skin_.OnWndMsg(m_hWnd, message, wParam, lParam, result)) return true;
  if (message == WM_DPICHANGED) {
    // Moved to a monitor of another DPI: the system scales the template's controls and fonts, the
    // heading's own font is made anew.
    if (CDialog::OnWndMsg(message, wParam, lParam, result)) return true;
    *result = DefWindowProc(message, wParam, lParam);
    // The high word of wParam is the new vertical DPI. If no font can be made, the heading keeps
    // its old one, which headingFont_ still owns.
    if (framework::unique_hfont font = CreateHeadingFont(HIWORD(wParam))) {
      heading_.SetFont(font.get(), true);
      headingFont_ = std::move(font);  // the old one only after the heading has let go of it
    }
    return true;
  }
  return CDialog::OnWndMsg(message, wParam, lParam, result);
}

// The skin asks this through the function it was built with. The message alone cannot tell the
// folder box from a label, so the box is known by its window handle.
ui::WindowSkin::Look CTVRInfoDlg::LookOf(UINT message, HWND control) const {
  // The read-only folder box asks as a static does, but scrolls: it needs a background of its own.
  if (control == GetDlgItem(IDC_REPORT_FOLDER)) return ui::WindowSkin::Look::TextBox;
  // The texts lie on the white background or on the pictures: their own background is not filled.
  return ui::WindowSkin::DefaultLook(message);
}
