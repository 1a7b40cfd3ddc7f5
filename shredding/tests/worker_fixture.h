// What the shredding tests share: image files with something on them to destroy, a simulated machine
// whose sticks those files back, disks listed as discovery lists them, a progress sink and a report
// writer that record what they are given, and a worker run to its end with the caller's messages
// pumped.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/drive_table.h"
#include "framework/window_mailbox.h"
#include "framework/worker_registry.h"
#include "platform/simulated_machine/fake_formatter.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "shredding/engine_library.h"
#include "shredding/erasure_report_writer.h"
#include "shredding/shred_thread.h"
#include "testing/fake_clock.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace shredding_tests {

inline constexpr std::uint64_t kMiB = 1024 * 1024;
inline constexpr int kQuickMethod = 101;  // one pass of zeros, verified

// A scratch image file in the temporary folder with marker texts spread over it; removed afterwards.
class ImageFile {
 public:
  explicit ImageFile(std::uint64_t size);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  const std::wstring& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  std::vector<std::uint8_t> Contents() const;
  // How many of the markers written at creation are still in the file.
  int MarkersLeft() const;
  // Keeps the file open without write sharing, so that nobody else can write it, until released.
  void DenyWrites();
  void AllowWrites();

 private:
  std::wstring path_;
  std::uint64_t size_;
  HANDLE denying_ = INVALID_HANDLE_VALUE;
};

// Every code the sink was given, per call.
struct ProgressCall {
  unsigned id;
  int code;
};

class RecordingSink {
 public:
  shredding::ProgressSink Sink() { return {&RecordingSink::Callback, this}; }
  std::vector<ProgressCall> Calls() const;
  // The codes for one disk that are not engine percentages (0 to 100).
  std::vector<int> StatusCodes(unsigned id) const;
  // Runs on the caller's thread at every progress report, before it is recorded.
  std::function<void(unsigned id, int code)> onCall;

 private:
  static void __stdcall Callback(void* context, unsigned id, int code, unsigned long long, unsigned long long, double);
  mutable std::mutex mutex_;
  std::vector<ProgressCall> calls_;
};

// The report double: records each job's Begin and Finish, and whether the window had been told that the
// job ended before the report was finished.
struct ReportCalls {
  bool begun = false;
  bool finished = false;
  shredding::ErasureJob job;
  int rounds = -1;
  shredding::ErasureOutcome outcome;
};

class RecordingReports {
 public:
  shredding::ReportWriterFactory Factory();
  std::vector<ReportCalls> Reports() const;
  // Called from the report's Finish, on the worker's thread.
  std::function<void()> onFinish;
  // Begin throws, as a failing report component would.
  bool throwInBegin = false;
  bool notSaved = false;  // every report says it could not be saved

 private:
  friend class RecordingWriter;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ReportCalls>> reports_;
};

// A simulated machine with the system disk, the engine, a drive table filled as discovery fills it, and
// a window that receives the worker's messages through its mailbox.
class WorkerFixture {
 public:
  WorkerFixture();
  ~WorkerFixture();

  // Plugs a stick backed by `image` and lists it; returns the machine's disk id.
  int PlugStick(const ImageFile& image, DWORD deviceNumber, const std::string& serial, wchar_t letter = L'E');
  // A stick of `length` bytes without image file.
  int PlugBareStick(LONGLONG length, DWORD deviceNumber, const std::string& serial, wchar_t letter = L'E');
  // Runs one discovery survey and applies it to the table.
  void List();
  discovery::DriveRecordPtr Record(DWORD deviceNumber) { return table.findByDeviceNumber(deviceNumber); }

  // The job Start would take for the record.
  shredding::ErasureJob JobFor(const discovery::DriveRecord& record, int method = kQuickMethod, bool format = false);
  // Starts a worker for each job and pumps this thread's messages until all have ended.
  void RunWorkers(std::vector<std::pair<discovery::DriveRecordPtr, shredding::ErasureJob>> jobs);
  void RunWorker(const discovery::DriveRecordPtr& record, shredding::ErasureJob job) {
    RunWorkers({{record, std::move(job)}});
  }

  int DrivesPresentMessages() const { return drivesPresent_; }
  int DriveProgressMessages() const { return driveProgress_; }
  // As the window does when it is destroyed: the workers' messages reach nobody from now on.
  void ClearMailbox() { mailbox_->Clear(); }

  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  simulated::SimulatedMachine machine;
  simulated::FakeFormatter formatter{&machine};
  discovery::DriveTable table;
  std::shared_ptr<const shredding::EngineLibrary> engine;
  RecordingSink sink;
  RecordingReports reports;
  std::vector<std::shared_ptr<shredding::JobCompletion>> completions;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  framework::WorkerRegistry workers_;
  HWND window_ = nullptr;
  std::shared_ptr<framework::WindowMailbox> mailbox_;
  int drivesPresent_ = 0;
  int driveProgress_ = 0;
};

}  // namespace shredding_tests
