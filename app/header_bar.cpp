/*
 * Runs the three header buttons from their pictures to their clicks. DoDataExchange must have
 * bound the buttons before SetUp loads their pictures, sets their notifications and captions and
 * places them. From then on OnWndMsg takes the window's messages: clicks go to OnSettings, OnAbout
 * and OnUpdate, and the buttons' own state messages go to OnButtonState, which swaps the bottom
 * picture. Effects on the rest of the window pass through the Host callbacks, each of which may be
 * left empty. OffersUpdates decides in one place whether the Update button and the check at start
 * are live.
 */
#include "app/header_bar.h"

#include <utility>

#include "app/main_window_layout.h"
#include "app/main_window_skin.h"
#include "messaging/window_messages.h"
#include "res/resource.h"
#include "app/update_port/startup_update_check.h"
#include "ui/controls/scaled_bitmap.h"
#include "update/startup_check.h"
#include "update/updater.h"

namespace {

framework::unique_hbitmap Scaled(CTVRLanguageManager& languages, const wchar_t* key, UINT dpi) {
  return ui::ScaledForDpi(LoadSkinBitmap(languages, key), dpi);
}

}  // namespace

void HeaderBar::DoDataExchange(framework::CDataExchange* dx) {
  framework::DDX_Control(dx, IDC_SETTINGS_BUTTON, settingsButton_);
  framework::DDX_Control(dx, IDC_ABOUT_BUTTON, aboutButton_);
  framework::DDX_Control(dx, IDC_UPDATE_BUTTON, updateButton_);
}

// The order matters: LayOut measures the buttons' windows, so LoadPictures has to give them their
// pictures first.
void HeaderBar::SetUp(CTVRLanguageManager& languages, const settings::SettingsStore* settings,
                      CPictureEx& headerPicture, UINT dpi) {
  const HWND window = window_.GetSafeHwnd();
  LoadPictures(languages, settings, dpi);
  // With the settings hidden the button gets no notifications, so its blank tile never swaps the
  // bottom picture. No settings store counts as not hidden, here and in LoadPictures.
  if (!settings || !settings->GetHideSettings())
    settingsButton_.SetNotify(WM_SETTINGS_BUTTON_NORMAL, WM_SETTINGS_BUTTON_HOVER, WM_SETTINGS_BUTTON_PRESSED, window);
  aboutButton_.SetNotify(WM_ABOUT_BUTTON_NORMAL, WM_ABOUT_BUTTON_HOVER, WM_ABOUT_BUTTON_PRESSED, window);
  if (OffersUpdates())
    updateButton_.SetNotify(WM_UPDATE_BUTTON_NORMAL, WM_UPDATE_BUTTON_HOVER, WM_UPDATE_BUTTON_PRESSED, window);
  // The pictures show the commands; the captions name them for screen readers and carry their mnemonics.
  settingsButton_.SetCaption(languages.GetText(L"header_settings"));
  aboutButton_.SetCaption(languages.GetText(L"header_about"));
  updateButton_.SetCaption(languages.GetText(L"header_update"));
  LayOut(headerPicture);
}

void HeaderBar::Rescale(CTVRLanguageManager& languages, const settings::SettingsStore* settings, UINT dpi) {
  LoadPictures(languages, settings, dpi);
}

bool HeaderBar::OffersUpdates() const { return updates_ && UpdatesOffered(*updates_); }

// A button that isn't offered gets the same blank tile for all three states and is disabled, so it
// keeps its place in the bar but takes no clicks. It is called again on a DPI change, so both
// cases must load pictures at the new `dpi`.
void HeaderBar::LoadPictures(CTVRLanguageManager& languages, const settings::SettingsStore* settings, UINT dpi) {
  if (settings && settings->GetHideSettings()) {
    settingsButton_.SetBitmapIds(IDB_SETTINGS_TILE, IDB_SETTINGS_TILE, IDB_SETTINGS_TILE, dpi);
    settingsButton_.EnableWindow(false);
  } else {
    settingsButton_.SetBitmaps(Scaled(languages, L"menu_settings", dpi),
                               Scaled(languages, L"menu_settings_active", dpi),
                               Scaled(languages, L"menu_settings_active_click", dpi));
  }
  aboutButton_.SetBitmaps(Scaled(languages, L"menu_about", dpi), Scaled(languages, L"menu_about_active", dpi),
                          Scaled(languages, L"menu_about_active_click", dpi));
  if (OffersUpdates()) {
    updateButton_.SetBitmaps(Scaled(languages, L"menu_update", dpi), Scaled(languages, L"menu_update_active", dpi),
                             Scaled(languages, L"menu_update_active_click", dpi));
    return;
  }
  updateButton_.SetBitmapIds(IDB_UPDATE_TILE, IDB_UPDATE_TILE, IDB_UPDATE_TILE, dpi);
  updateButton_.EnableWindow(false);
}

void HeaderBar::StartUpdateCheck(framework::WorkerRegistry::Ticket ticket,
                                 std::shared_ptr<framework::WindowMailbox> mailbox) {
  // Ticket and mailbox are taken by value: when no update is offered, both are let go on return
  // and no worker starts.
  if (OffersUpdates()) StartupUpdateCheck::Start(*updates_, std::move(mailbox), std::move(ticket));
}

bool HeaderBar::OfferUpdate(int answer, const std::wstring& question, const std::wstring& caption) {
  return updates_ && OfferUpdateInstall(*updates_, answer, window_.GetSafeHwnd(), question, caption);
}

// Places the buttons by their current widths, taken as right minus left of the window rectangle,
// so the screen position drops out. They sit at the client's top edge and keep their size, since
// SWP_NOSIZE makes the zero width and height ignored.
void HeaderBar::LayOut(CPictureEx& headerPicture) {
  auto width = [](const framework::CWnd& button) {
    const RECT rect = button.GetWindowRect();
    return static_cast<int>(rect.right - rect.left);
  };
  const RECT client = window_.GetClientRect();
  const layout::HeaderButtonPlaces places =
      layout::PlaceHeaderButtons(client.right, width(settingsButton_), width(aboutButton_), width(updateButton_));
  // Over the header picture, which must not paint over them.
  const std::pair<CTVRImageButton*, int> buttons[] = {
      {&settingsButton_, places.settingsX}, {&aboutButton_, places.aboutX}, {&updateButton_, places.updateX}};
  for (const auto& [button, x] : buttons)
    ::SetWindowPos(button->GetSafeHwnd(), HWND_TOP, x, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  ::SetWindowLongPtrW(headerPicture.GetSafeHwnd(), GWL_STYLE,
                      ::GetWindowLongPtrW(headerPicture.GetSafeHwnd(), GWL_STYLE) | WS_CLIPSIBLINGS);
}

// Writes `result` only for a message it handled. On false the caller's value is untouched and the
// message is still open to other handlers.
bool HeaderBar::OnWndMsg(UINT message, WPARAM wParam, LRESULT* result) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_SETTINGS_BUTTON:
        OnSettings();
        break;
      case IDC_ABOUT_BUTTON:
        OnAbout();
        break;
      case IDC_UPDATE_BUTTON:
        OnUpdate();
        break;
      default:
        // Clicks of controls outside the header, such as the rows' buttons, must pass on from
        // here.
        return false;
    }
    *result = 0;
    return true;
  }
  if (!OnButtonState(message)) return false;
  *result = 0;
  return true;
}

bool HeaderBar::OnButtonState(UINT message) {
  // Hover shows the button's own bottom picture, Normal the plain one, Pressed changes nothing.
  const wchar_t* key = nullptr;
  switch (message) {
    case WM_SETTINGS_BUTTON_NORMAL:
    case WM_ABOUT_BUTTON_NORMAL:
    case WM_UPDATE_BUTTON_NORMAL:
      key = L"bott_middle";
      break;
    case WM_SETTINGS_BUTTON_HOVER:
      key = L"bott_middle_settings";
      break;
    case WM_ABOUT_BUTTON_HOVER:
      key = L"bott_middle_about";
      break;
    case WM_UPDATE_BUTTON_HOVER:
      key = L"bott_middle_update";
      break;
    case WM_SETTINGS_BUTTON_PRESSED:
    case WM_ABOUT_BUTTON_PRESSED:
    case WM_UPDATE_BUTTON_PRESSED:
      // Counts as handled although nothing is shown; leaving here also keeps the null key away
      // from showBottomPicture, which takes a std::wstring.
      return true;
    default:
      return false;
  }
  if (host_.showBottomPicture) host_.showBottomPicture(key);
  return true;
}

// The callback runs after the dialog call has returned, and also when no commands are set, so it
// must not assume that a setting has changed.
void HeaderBar::OnSettings() {
  if (commands_) commands_->RunSettingsDialog(window_.GetSafeHwnd());
  if (host_.afterSettings) host_.afterSettings();
}

void HeaderBar::OnAbout() {
  if (commands_) commands_->RunInformationDialog(window_.GetSafeHwnd());
  if (host_.afterAbout) host_.afterAbout();
}

// The order of the conditions carries the logic: the updater runs first, and the window is asked
// to close only if something was started. This goes through the update service, not through
// HeaderCommands::RunUpdate.
void HeaderBar::OnUpdate() {
  // The installer waits for the program to end.
  if (updates_ && updates_->RunUpdate(CTVRUpdater::kModeInstall) != CTVRUpdater::kNothingStarted &&
      host_.closeForUpdate)
    host_.closeForUpdate();
}
