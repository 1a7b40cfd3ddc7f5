// The erasure station: with "StartAuto" set, every stick that arrives while the window is open starts
// its erasure after "StartAutoDelay" seconds, counting down in its row; the row's button cancels the
// countdown. Sticks listed when the window opened are never started by it. A start is a Start click
// without the warning and without any box (nobody need be there): the identity check, the report and
// the format are the same.
//
// Window's thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "app/erasure_control.h"
#include "app/erasure_host.h"
#include "discovery/drive_table.h"

class ErasureStation {
 public:
  ErasureStation(ErasureHost& host, ErasureControl& erasures) : host_(host), erasures_(erasures) {}
  ErasureStation(const ErasureStation&) = delete;
  ErasureStation& operator=(const ErasureStation&) = delete;

  // Records a pass has just linked for sticks that arrived: each counts down when the station is on.
  void OnSticksArrived(const std::vector<discovery::DriveRecordPtr>& records);
  // The window's timer kTimer: rows count down, and the sticks whose time has come start.
  void OnTick();
  // Cancels the record's countdown; false when it had none.
  bool Cancel(const discovery::DriveRecord* record);
  // No countdown runs.
  bool Idle() const noexcept { return countdowns_.empty(); }
  // The window is closing: no more starts.
  void Stop();

  static constexpr UINT_PTR kTimer = 2;

 private:
  struct Countdown {
    std::weak_ptr<discovery::DriveRecord> record;
    ULONGLONG deadline = 0;  // GetTickCount64
  };

  void Show(discovery::DriveRecord& record, std::int32_t seconds);

  ErasureHost& host_;
  ErasureControl& erasures_;
  std::vector<Countdown> countdowns_;
  bool ticking_ = false;
};
