/*
 * Fills a modal about box and paints it white. The constructor takes the process-wide settings
 * store and language manager; OnInitDialog then creates the font and brush, loads the two pictures
 * and writes the texts into the controls that DoDataExchange binds. Texts and pictures come from
 * the language pack by key, and either service may be null, in which case a text stays empty or a
 * fallback is used. While the box is open, OnWndMsg answers the erase and control-colour messages
 * itself and leaves the others to CDialog.
 */
#include "ui/dialogs/info/info_dialog.h"

#include <cwchar>
#include <utility>

#include "settings/system_utilities.h"
#include "ui/controls/language_picture.h"
#include "ui/dialogs/info/info_ids.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The heading: the dialog font, 16 pixels high and bold.
framework::unique_hfont CreateHeadingFont() {
  // Zeroed at the start, so the face name stays terminated although wcsncpy copies at most
  // LF_FACESIZE - 1 characters.
  LOGFONTW font{};
  // A positive height is matched against the whole character cell, descenders included; a negative
  // one would leave out the internal leading.
  font.lfHeight = 16;
  font.lfWeight = FW_BOLD;
  font.lfPitchAndFamily = FF_SWISS;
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
  // The base class runs first because the statements below use the bound control members.
  CDialog::OnInitDialog();
  headingFont_ = CreateHeadingFont();
  whiteBrush_.reset(::CreateSolidBrush(kWhite));
  LoadSkinPicture(headerPicture_, L"settings_top");
  LoadSkinPicture(footerPicture_, L"settings_bot");
  // A window does not take ownership of a font it is given, so the dialog keeps the handle in a
  // member for as long as the heading uses it.
  heading_.SetFont(headingFont_.get(), true);
  productLabel_.SetWindowText(Text(L"main_about_product_name"));
  productName_.SetWindowText(settingsStore_ ? settingsStore_->ProductName() : Text(L"product_name"));
  versionLabel_.SetWindowText(Text(L"main_about_program_version"));
  settings::SystemUtilities* utilities = settings::GetSystemUtilities();
  // An empty versionFile_ asks for the program's own version; "none" is written here only when
  // there are no system utilities.
  programVersion_.SetWindowText(utilities ? utilities->GetFileVersionText(versionFile_) : std::wstring(L"none"));
  heading_.SetWindowText(Text(L"information"));
  closeButton_.SetWindowText(Text(L"Close"));
  return TRUE;
}

std::wstring CTVRInfoDlg::Text(const wchar_t* key) const {
  return languages_ ? languages_->GetText(key) : std::wstring();
}

void CTVRInfoDlg::LoadSkinPicture(CPictureEx& picture, const wchar_t* key) {
  if (languages_) LoadLanguagePicture(picture, *languages_, key, L"JPG");
}

// A handled message leaves its answer in `result` and returns true, which keeps CDialog from
// handling it as well.
bool CTVRInfoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_ERASEBKGND:
      OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
      *result = TRUE;
      return true;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      *result = reinterpret_cast<LRESULT>(OnCtlColor(reinterpret_cast<HDC>(wParam), message));
      return true;
    default:
      return CDialog::OnWndMsg(message, wParam, lParam, result);
  }
}

HBRUSH CTVRInfoDlg::OnCtlColor(HDC dc, UINT message) {
  // Windows does not free the brush returned for a colour message, so it must be one the dialog
  // keeps or a stock object, which needs no deletion.
  const auto white = whiteBrush_ ? whiteBrush_.get() : static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  switch (message) {
    case WM_CTLCOLOREDIT:
      ::SetTextColor(dc, kBlack);
      ::SetBkMode(dc, OPAQUE);
      ::SetBkColor(dc, kWhite);
      return white;
    case WM_CTLCOLORSTATIC:
      // The texts lie on the white background or on the pictures: their own background is not filled.
      ::SetTextColor(dc, kBlack);
      ::SetBkMode(dc, OPAQUE);
      return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    default:
      return white;
  }
}

void CTVRInfoDlg::OnEraseBkgnd(HDC dc) {
  const RECT client = GetClientRect();
  ::FillRect(dc, &client, whiteBrush_ ? whiteBrush_.get() : static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
}
