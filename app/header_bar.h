// The main window's header bar: the Settings, About and Update buttons over the header picture, their
// pictures from the skin, their hover pictures, what their clicks open (through HeaderCommands and
// the update service), and the update check at start. The window binds the buttons and hands the bar
// its messages.
//
// Window's thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "app/header_commands.h"
#include "app/update_port/update_service.h"
#include "framework/dialog.h"
#include "framework/window_mailbox.h"
#include "framework/worker_registry.h"
#include "localisation/language_manager.h"
#include "settings/settings_store.h"
#include "ui/controls/image_button/image_button.h"
#include "ui/controls/picture_ex.h"

class HeaderBar {
 public:
  struct Host {
    // The (hidden) bottom picture by key: the buttons' hover swaps it.
    std::function<void(const std::wstring& key)> showBottomPicture;
    // After the settings dialog: the settings may have changed.
    std::function<void()> afterSettings;
    // After the information dialog.
    std::function<void()> afterAbout;
    // The updater started the installer: the window must close so that it can go on.
    std::function<void()> closeForUpdate;
  };

  HeaderBar(framework::CWnd& window, Host host) : window_(window), host_(std::move(host)) {}
  HeaderBar(const HeaderBar&) = delete;
  HeaderBar& operator=(const HeaderBar&) = delete;

  // Before the window opens. The updater (not owned; it outlives the window); without one the Update
  // button is a disabled blank tile and no update check runs.
  void SetUpdateService(UpdateService* updates) noexcept { updates_ = updates; }
  // What Settings and About open (not owned); without them the clicks open nothing.
  void SetCommands(HeaderCommands* commands) noexcept { commands_ = commands; }

  void DoDataExchange(framework::CDataExchange* dx);
  // The buttons' pictures (drawn for 96 DPI, scaled to `dpi`) and places over `headerPicture`.
  void SetUp(CTVRLanguageManager& languages, const settings::SettingsStore* settings, CPictureEx& headerPicture,
             UINT dpi);
  // The buttons' pictures anew at `dpi` (the window moved to a monitor of another DPI); the buttons take
  // their sizes, the window places them.
  void Rescale(CTVRLanguageManager& languages, const settings::SettingsStore* settings, UINT dpi);
  // The start-up update check on a worker holding `ticket`, when the Update button is offered; its
  // answer comes to `mailbox` as WM_UPDATE_CHECK_DONE, which the window hands to OfferUpdate.
  void StartUpdateCheck(framework::WorkerRegistry::Ticket ticket, std::shared_ptr<framework::WindowMailbox> mailbox);
  // The check's answer: when a newer version is out, the operator is asked and on Yes the installer
  // runs. True when it started: the window must close.
  bool OfferUpdate(int answer, const std::wstring& question, const std::wstring& caption);
  // The buttons' clicks and hover notifications; false for any other message.
  bool OnWndMsg(UINT message, WPARAM wParam, LRESULT* result);

  void OnSettings();
  void OnAbout();
  void OnUpdate();

  CTVRImageButton& SettingsButton() noexcept { return settingsButton_; }
  CTVRImageButton& AboutButton() noexcept { return aboutButton_; }
  CTVRImageButton& UpdateButton() noexcept { return updateButton_; }

 private:
  void LoadPictures(CTVRLanguageManager& languages, const settings::SettingsStore* settings, UINT dpi);
  // The updater is there and not hidden: the Update button is offered.
  bool OffersUpdates() const;
  void LayOut(CPictureEx& headerPicture);
  bool OnButtonState(UINT message);

  framework::CWnd& window_;
  Host host_;
  UpdateService* updates_ = nullptr;
  HeaderCommands* commands_ = nullptr;
  CTVRImageButton settingsButton_;
  CTVRImageButton aboutButton_;
  CTVRImageButton updateButton_;
};
