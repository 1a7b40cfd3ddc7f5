#include "discovery/drive_record.h"

namespace discovery {

DriveRecord::DriveRecord()
    : startButton(std::make_unique<framework::CButton>()),
      progressBar(std::make_unique<framework::CProgressCtrl>()),
      extraFieldControls(std::make_unique<reports::ExtraFieldList>()) {}

DriveRecord::~DriveRecord() = default;

void freeRecord(DriveRecord* record) noexcept {
  if (!record) return;
  if (record->progressBar && record->progressBar->HasWindow()) record->progressBar->ShowWindow(SW_HIDE);
  record->progressBar.reset();
  if (record->startButton && record->startButton->HasWindow()) record->startButton->ShowWindow(SW_HIDE);
  record->startButton.reset();
  if (record->extraFieldControls) record->extraFieldControls->HideEditControls();
  record->extraFieldControls.reset();
  delete record;
}

}  // namespace discovery
