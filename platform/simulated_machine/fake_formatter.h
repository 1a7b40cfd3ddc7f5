// A stand-in for the system formatter in tests and the demo: it records every format and label request,
// reports progress through the caller's callback as fmifs.dll does (percentages, then the final "done"
// with its success flag), and gives a formatted volume of a simulated machine its new label.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/simulated_machine/simulated_machine.h"
#include "platform/volume_formatter.h"

namespace simulated {

struct FormatRequest {
  std::wstring root;
  DWORD media = 0;
  std::wstring fileSystem;
  std::wstring label;
  bool quickFormat = false;
  DWORD clusterSize = 0;
};

struct LabelRequest {
  std::wstring root;
  std::wstring label;
};

enum class FormatOutcome {
  Succeeds,        // "done" with success
  Fails,           // "done" with failure
  EndsUnsaid,      // returns without ever saying "done"
  LibraryMissing,  // FormatEx is not there: nothing runs
};

class FakeFormatter final : public platform::VolumeFormatter {
 public:
  // Installs itself as the process-wide formatter for its lifetime. With a machine, a formatted volume
  // takes the format's label, and labelling succeeds only on a volume the machine has.
  explicit FakeFormatter(SimulatedMachine* machine = nullptr);
  ~FakeFormatter() override;
  FakeFormatter(const FakeFormatter&) = delete;
  FakeFormatter& operator=(const FakeFormatter&) = delete;

  // The percentages reported before "done" (default 0, 25, 50, 75, 100), and the pause after each.
  void SetProgress(std::vector<DWORD> percentages, DWORD pauseMilliseconds = 0);
  // The outcome of the next formats, one per call, in order; once used up, formats succeed.
  void QueueOutcome(FormatOutcome outcome);
  // Every SetVolumeLabel fails (ERROR_ACCESS_DENIED) while set.
  void FailLabels(bool fail);

  std::vector<FormatRequest> Formats() const;
  std::vector<LabelRequest> Labels() const;
  // The most formats that ever ran at the same time.
  int MostAtOnce() const;

  bool FormatEx(const std::wstring& root, DWORD media, const std::wstring& fileSystem, const std::wstring& label,
                bool quickFormat, DWORD clusterSize, platform::FormatProgressCallback callback) override;
  BOOL SetVolumeLabel(const std::wstring& root, const std::wstring& label) override;

 private:
  SimulatedMachine* machine_;
  platform::VolumeFormatter* previous_;
  mutable std::mutex mutex_;
  std::vector<DWORD> percentages_{0, 25, 50, 75, 100};
  DWORD pauseMilliseconds_ = 0;
  std::vector<FormatOutcome> outcomes_;
  bool failLabels_ = false;
  std::vector<FormatRequest> formats_;
  std::vector<LabelRequest> labels_;
  int running_ = 0;
  int mostAtOnce_ = 0;
};

}  // namespace simulated
