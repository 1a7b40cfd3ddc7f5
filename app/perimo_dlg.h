// The main window: the modal dialog that lists the removable disks and runs their erasures. It owns the
// drive table and the shared state the workers use, and it does not go away under running workers:
// closing it asks the operator first, then asks every erasure to stop and keeps the message loop
// running until every worker has ended (see OnCancel).
//
// Its skin (texts, header and panel pictures, header buttons) comes from the language pack. Erasure
// progress reaches it as WM_DRIVE_PROGRESS from the progress callback (app/progress); it then shows
// the disk's row from its record and the mean progress on the taskbar button.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>

#include "app/discovery_schedule/pass_scheduler.h"
#include "app/erasure_control.h"
#include "app/erasure_host.h"
#include "app/erasure_station.h"
#include "app/header_bar.h"
#include "app/main_window_services.h"
#include "app/main_window_frame.h"
#include "app/progress/progress_callback.h"
#include "app/progress/row_presenter.h"
#include "app/progress/taskbar_progress.h"
#include "app/update_port/update_service.h"
#include "discovery/drive_table.h"
#include "discovery/list_thread.h"
#include "discovery/survey_application.h"
#include "framework/com_ptr.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/unique_resource.h"
#include "framework/window_mailbox.h"
#include "framework/worker_registry.h"
#include "localisation/language_manager.h"
#include "platform/device_io.h"
#include "reports/extra_field_list.h"
#include "res/resource.h"
#include "settings/settings_store.h"
#include "settings/system_utilities.h"
#include "shredding/engine_library.h"
#include "shredding/shred_thread.h"
#include "ui/controls/drive_list/drive_list.h"
#include "ui/controls/image_button/image_button.h"
#include "ui/controls/picture_ex.h"
#include "ui/skin/window_skin.h"
#include "ui/dialogs/insert_usb/insert_usb_dialog.h"

class CTVRPerimoDlg : public framework::CDialog, public ErasureHost {
 public:
  // Where the extra report fields' definitions come from (the registry unless a test says otherwise).
  using ExtraFieldLoader = std::function<std::shared_ptr<const reports::ExtraFieldList>()>;

  explicit CTVRPerimoDlg(framework::CWnd* parent = nullptr);
  ~CTVRPerimoDlg() override;

  // Before DoModal. The updater (not owned; it outlives the window); without one the Update button is
  // a disabled blank tile and no update check runs.
  void SetUpdateService(UpdateService* updater) noexcept { header_.SetUpdateService(updater); }
  void SetExtraFieldLoader(ExtraFieldLoader loader) { extraFieldLoader_ = std::move(loader); }
  // Before DoModal: the message on which the window comes to the front (a second start sends it).
  void SetBringToFrontMessage(UINT message) noexcept { bringToFrontMessage_ = message; }
  // Before DoModal: whether closing under running erasures asks the operator first (an unattended run
  // has nobody to answer).
  void SetAskBeforeClosing(bool ask) noexcept { askBeforeClosing_ = ask; }

  // The table of listed disks (other dialogs ask it whether a disk is busy).
  discovery::DriveTable* GetDriveTable() const noexcept override { return driveTable_.get(); }

  // Every worker that uses the drive table or the services takes a ticket here before its thread runs
  // and keeps it until its very end; the window waits for all tickets before it destroys that state.
  // Once the window is closing the ticket is empty, and the caller starts no worker.
  framework::WorkerRegistry::Ticket RegisterWorker() noexcept override {
    return closing_ ? framework::WorkerRegistry::Ticket() : workers_.Enter();
  }
  long RunningWorkers() const noexcept { return workers_.Running(); }

  // A discovery pass now, or after the running one (see app::PassScheduler), unless the window is
  // closing.
  void StartDiscovery() { passes_.Request(); }
  // A disk or volume came or went: a pass follows shortly, gathering the notifications.
  void ScheduleDiscovery() { passes_.Gather(); }
  // True when no pass runs and none is waiting to follow.
  bool DiscoveryIdle() { return passes_.Idle(); }
  // The insert-USB prompt (its window exists from OnInitDialog on).
  CTVRInsertUSB* InsertPrompt() const noexcept { return insertPrompt_.get(); }
  ui::CListCtrlEx& DriveList() noexcept { return driveList_; }
  // The engine, loaded once when the window opens and held until it closes (none before).
  const std::shared_ptr<const shredding::EngineLibrary>& Engine() const noexcept override { return engine_; }
  // Start and Abort.
  ErasureControl& Erasures() noexcept { return erasures_; }
  // Settings, About and Update.
  HeaderBar& Header() noexcept { return header_; }
  // The erasure station's countdowns for sticks that arrive.
  ErasureStation& Station() noexcept { return station_; }
  // What the window asked Windows to show while it holds up the end of the session, empty when it does
  // not.
  const std::wstring& ShutdownBlockReason() const noexcept { return shutdownBlockReason_; }

  // Where shred workers report: the progress callback with this window's display as its context.
  shredding::ProgressSink ProgressSinkForJobs() noexcept { return progress::MakeProgressSink(progressDisplay_); }
  // Shows the rows of the disk with that number from their records, and the taskbar progress (after a
  // command changed a record, as Start and Abort do).
  void ShowDrive(std::uint32_t deviceNumber) override { rows_.ShowDrive(deviceNumber); }
  // A row button was clicked: `controlId` names it, and the list knows whose button it is (for any
  // device number); the id of no row's button is ignored.
  void OnRowButton(UINT controlId);

  // The rest of what the erasure control and the station need of the window.
  std::shared_ptr<const reports::ExtraFieldList> RowFields() const override { return driveList_.ExtraFields(); }
  std::vector<std::wstring> RowFieldTexts(int row) const override { return driveList_.ExtraFieldTexts(row); }
  bool RowMissesMandatoryField(int row) const override { return driveList_.MissingMandatoryField(row); }
  bool CancelCountdown(const discovery::DriveRecord* record) override { return station_.Cancel(record); }
  framework::CWnd& OwnerWindow() noexcept override { return *this; }
  std::shared_ptr<framework::WindowMailbox> Mailbox() const override { return mailbox_; }
  // The bottom picture's key as last loaded (the header buttons' hover swaps it).
  const std::wstring& BottomPictureKey() const noexcept { return bottomPictureKey_; }
  CTVRImageButton& SettingsButton() noexcept { return header_.SettingsButton(); }
  CTVRImageButton& AboutButton() noexcept { return header_.AboutButton(); }
  CTVRImageButton& UpdateButton() noexcept { return header_.UpdateButton(); }
  // The taskbar button's progress (none before the window opens).
  progress::TaskbarProgress* Taskbar() noexcept { return taskbar_.get(); }
  // Ends the window as a close does, with OK: the installer that the updater started waits for the
  // program to end.
  void CloseForUpdate();
  // True when no erasure runs, or the operator agreed to abort them (the close question).
  bool MayAbortRunningErasures();
  // Sets the info and warning texts below the list from the settings.
  void RefreshInfoTexts();
  // The window is drawn at `dpi` now (WM_DPICHANGED: it moved to a monitor of another DPI): the
  // pictures, the row height and every place follow, and the window takes the place `suggested` (screen
  // coordinates; none: its own). Nothing happens at the DPI it has.
  void ApplyDpi(UINT dpi, const RECT* suggested);
  UINT Dpi() const noexcept { return dpi_; }
  // Where the grey panel is painted, in client coordinates.
  RECT PanelPlace() const { return frame_.PanelRect(GetClientRect().right); }
  // Loads the extra-field definitions anew and gives the list their columns and boxes (after the
  // settings dialog).
  void ReloadExtraFieldColumns();

 protected:
  BOOL OnInitDialog() override;
  // Enter does nothing.
  void OnOK() override {}
  // Escape and the close button: while erasures run, ask first; then stop the erasures, wait for the
  // workers, and end.
  void OnCancel() override;
  void DoDataExchange(framework::CDataExchange* dx) override;
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void StopWorkers();
  void LayOutWindow();
  void LoadPanelPicture();
  void LoadPictures();
  void SetRowHeight();
  void LayOutInfoTexts();
  void SetUpDriveList();
  void SetListBackground();
  std::shared_ptr<const reports::ExtraFieldList> LoadExtraFields();
  std::wstring Text(const std::wstring& key) const;
  void ShowBottomPicture(const std::wstring& key);
  static ui::WindowSkin::Look LookOf(UINT message, HWND control);
  // The information panel's picture over the white background.
  void PaintPanel(HDC dc, const RECT& client) const;
  bool OnPaintMinimised();
  progress::RowPresenter::Target RowTarget();
  app::PassScheduler::Host PassHost();
  bool StartPass(unsigned passNumber, app::PassScheduler::StartedPass& started);
  void OnDestroy();
  void CreateInsertPrompt();
  void OnDeviceChange(WPARAM event, LPARAM header);
  void RegisterForDiskNotifications();
  void BringToFront();
  bool OnApplySurvey(const discovery::DiskSurvey* survey);
  void OnDrivesChanged();
  void OnEngineMissing();
  void OnUpdateCheckDone(int answer);
  BOOL OnQueryEndSession();
  void OnEndSession(bool ending);
  void LoadEngine();

  // First, so that COM is left only after everything below has released its interfaces. The window's
  // thread is single-threaded, as the Save As prompt and the shell need; work that needs the
  // multithreaded apartment runs on the workers.
  framework::ComApartment comApartment_{COINIT_APARTMENTTHREADED};
  // The services and the report component, for the window's whole life: they go after every member
  // below, and after the workers, which the destructor waits for.
  MainWindowServices services_;
  HICON icon_ = nullptr;  // shared icon from the resources: not destroyed
  // The DPI the window is laid out for.
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  // The panel picture at that DPI.
  framework::unique_hbitmap infoBackground_;
  ui::WindowSkin skin_{LookOf, [this](HDC dc, const RECT& client) { PaintPanel(dc, client); }};
  ExtraFieldLoader extraFieldLoader_;
  UINT bringToFrontMessage_ = 0;

  std::shared_ptr<const shredding::EngineLibrary> engine_;
  std::unique_ptr<discovery::DriveTable> driveTable_ = std::make_unique<discovery::DriveTable>();
  // The progress callback's context for every job of this window: lives as long as the table.
  progress::ProgressDisplay progressDisplay_;
  std::unique_ptr<progress::TaskbarProgress> taskbar_;
  // Writes the rows and the taskbar progress as the workers report.
  progress::RowPresenter rows_{driveTable_.get(), RowTarget()};
  // The insert-USB prompt: created with the dialog object, its window by OnInitDialog.
  std::unique_ptr<CTVRInsertUSB> insertPrompt_;
  // When the discovery passes run.
  app::PassScheduler passes_{PassHost()};
  // Disk arrivals and removals for this window, also of disks without a volume.
  platform::DeviceNotification diskNotifications_;

  // The side of the row-height images at 96 DPI.
  static constexpr int kRowImageSide = 18;
  framework::unique_himagelist rowHeightImages_;
  // The list's size its background picture was composed at.
  SIZE listBackgroundSize_{};
  ui::CListCtrlEx driveList_;
  framework::CStatic welcomeText_;
  HeaderBar header_{*this,
                    {[this](const std::wstring& key) { ShowBottomPicture(key); },
                     [this] {
                       RefreshInfoTexts();
                       ReloadExtraFieldColumns();
                     },
                     [this] { RefreshInfoTexts(); }, [this] { CloseForUpdate(); }}};
  framework::CStatic infoText_;
  framework::CStatic warningText_;
  // The pictures that the three picture statics above show.
  CPictureEx bottomPictureView_;
  CPictureEx headerPictureView_;
  CPictureEx bottomLogoView_;
  std::wstring bottomPictureKey_;

  framework::WorkerRegistry workers_;
  // Every worker tells the window through it, from OnInitDialog on; WM_DESTROY clears it, so that a
  // worker that outlives the window never reaches the handle another window may get next.
  std::shared_ptr<framework::WindowMailbox> mailbox_;
  ErasureControl erasures_{*this};
  ErasureStation station_{*this, erasures_};
  bool firstSurveyApplied_ = false;  // the sticks of later passes are those that arrived
  bool closing_ = false;
  bool askBeforeClosing_ = true;
  MainWindowFrame frame_;
  bool askingToClose_ = false;  // the close question is up
  std::wstring shutdownBlockReason_;
};
