// What the erasure control and the erasure station need of the main window, and nothing more: the
// table of listed disks, the rows' extra fields as the operator filled them in (read by the drive
// list), the worker tickets, the engine, showing a record's rows, a station countdown to cancel, the
// window that owns their boxes, and the mailbox its workers report to. The window implements it; neither of them sees
// the window itself.
//
// Window's thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/drive_table.h"
#include "framework/window_mailbox.h"
#include "framework/wnd.h"
#include "framework/worker_registry.h"
#include "reports/extra_field_list.h"
#include "shredding/engine_library.h"

class ErasureHost {
 public:
  virtual ~ErasureHost() = default;

  virtual discovery::DriveTable* GetDriveTable() const noexcept = 0;
  // The extra-field definitions whose boxes every row shows, in column order; none for no fields.
  virtual std::shared_ptr<const reports::ExtraFieldList> RowFields() const = 0;
  // The texts of the row's boxes, one per field (a box not made yet holds the field's default).
  virtual std::vector<std::wstring> RowFieldTexts(int row) const = 0;
  // A mandatory box of the row is empty (or blank).
  virtual bool RowMissesMandatoryField(int row) const = 0;
  // A ticket for a worker about to start; empty once the window is closing (then none starts).
  virtual framework::WorkerRegistry::Ticket RegisterWorker() noexcept = 0;
  virtual const std::shared_ptr<const shredding::EngineLibrary>& Engine() const noexcept = 0;
  // Shows the rows of the disk with that number from their records, and the taskbar progress.
  virtual void ShowDrive(std::uint32_t deviceNumber) = 0;
  // Cancels a station countdown of the record; false when it had none.
  virtual bool CancelCountdown(const discovery::DriveRecord* record) = 0;
  // The window that owns the warning and the boxes.
  virtual framework::CWnd& OwnerWindow() noexcept = 0;
  // Where the workers tell the window (cleared as the window is destroyed); none before it exists.
  virtual std::shared_ptr<framework::WindowMailbox> Mailbox() const = 0;
};
