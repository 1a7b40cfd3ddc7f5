/*
 * Creates marked image files, backs simulated sticks with them, runs erasure workers against those
 * sticks and keeps what the workers report for a test to check. A test plugs a stick, which also
 * lists it in the table, takes a job from the listed record and hands both to RunWorkers, which
 * returns once the workers have ended. The sink and report hooks point back into the fixture, so
 * it must outlive the workers. Both recorders guard their lists with a mutex because calls arrive
 * on worker threads, while window messages are counted on the test's own thread.
 */
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "discovery/disk_survey.h"
#include "discovery/survey_application.h"
#include "messaging/window_messages.h"

namespace shredding_tests {
namespace {

constexpr char kMarker[] = "PERIMO-TEST-SECRET";

// Needs a size of at least 1 MiB + 35, so that the 18 bytes written at 1 MiB + 17 still fit. For 4
// MiB the offsets are 0, 4096, 1048593, 2097152 and 4193792: both ends, the middle and one place
// off any sector boundary.
std::vector<std::uint64_t> MarkerOffsets(std::uint64_t size) { return {0, 4096, 1 * kMiB + 17, size / 2, size - 512}; }

}  // namespace

ImageFile::ImageFile(std::uint64_t size) : size_(size) {
  wchar_t folder[MAX_PATH];
  wchar_t name[MAX_PATH];
  ::GetTempPathW(MAX_PATH, folder);
  ::GetTempFileNameW(folder, L"shr", 0, name);
  path_ = name;
  // The filler is not zero, so a pass of zeros changes the bytes between the markers too.
  std::vector<std::uint8_t> bytes(size, 0x5A);
  // The - 1 drops the terminating NUL, here and in MarkersLeft, so that exactly the 18 text bytes
  // are written and searched for.
  for (std::uint64_t offset : MarkerOffsets(size)) std::memcpy(bytes.data() + offset, kMarker, sizeof kMarker - 1);
  HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

ImageFile::~ImageFile() {
  // The denying handle does not share deletion, so the file could not be deleted while it is open.
  AllowWrites();
  ::DeleteFileW(path_.c_str());
}

std::vector<std::uint8_t> ImageFile::Contents() const {
  std::vector<std::uint8_t> bytes(size_, 0);
  // Sharing both reading and writing lets a test look at the image while another handle has it
  // open for writing or DenyWrites holds it.
  HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
  DWORD read = 0;
  ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  ::CloseHandle(file);
  // Cuts the buffer to what was really read, so a failed read gives an empty vector and not a run
  // of zeros that looks like an erased image.
  bytes.resize(read);
  return bytes;
}

// Counts whole markers only: one with a single byte overwritten no longer matches.
int ImageFile::MarkersLeft() const {
  const std::vector<std::uint8_t> bytes = Contents();
  int found = 0;
  auto at = bytes.begin();
  while ((at = std::search(at, bytes.end(), kMarker, kMarker + sizeof kMarker - 1)) != bytes.end()) {
    ++found;
    // Steps past the start of this match, or the search would find the same marker forever.
    ++at;
  }
  return found;
}

void ImageFile::DenyWrites() {
  // A second call keeps the first handle, which would otherwise be lost and go on blocking writes
  // after AllowWrites.
  if (denying_ == INVALID_HANDLE_VALUE)
    denying_ = ::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

void ImageFile::AllowWrites() {
  if (denying_ != INVALID_HANDLE_VALUE) ::CloseHandle(denying_);
  // Resetting the handle makes repeated calls harmless, including the one from the destructor.
  denying_ = INVALID_HANDLE_VALUE;
}

void __stdcall RecordingSink::Callback(void* context, unsigned id, int code, unsigned long long, unsigned long long,
                                       double) {
  auto* self = static_cast<RecordingSink*>(context);
  // Runs before the lock is taken, so the hook may call Calls() or StatusCodes() without
  // deadlocking on the mutex. The hook itself is read without a lock and has to be set before
  // workers start.
  if (self->onCall) self->onCall(id, code);
  std::lock_guard guard(self->mutex_);
  self->calls_.push_back({id, code});
}

std::vector<ProgressCall> RecordingSink::Calls() const {
  std::lock_guard guard(mutex_);
  return calls_;
}

std::vector<int> RecordingSink::StatusCodes(unsigned id) const {
  std::vector<int> codes;
  // Calls() returns a copy, so the loop runs without the lock. From the codes 0, 57, 100, 300, 342
  // and 400 it keeps 300, 342 and 400, in the order they came.
  for (const ProgressCall& call : Calls())
    if (call.id == id && (call.code < 0 || call.code > 100)) codes.push_back(call.code);
  return codes;
}

// Writes into a ReportCalls shared with RecordingReports, so the record outlives the writer. The
// owner's mutex guards it, because Reports() reads the same object from another thread.
class RecordingWriter final : public shredding::ErasureReportWriter {
 public:
  RecordingWriter(RecordingReports& owner, std::shared_ptr<ReportCalls> calls) : owner_(owner), calls_(calls) {}
  void Begin(const shredding::ErasureJob& job, int rounds) override {
    // Throws before anything is recorded: the entry added by the factory stays in the list with
    // begun still false.
    if (owner_.throwInBegin) throw std::runtime_error("report component failed");
    std::lock_guard guard(owner_.mutex_);
    calls_->begun = true;
    calls_->job = job;
    calls_->rounds = rounds;
  }
  bool Finish(const shredding::ErasureOutcome& outcome) override {
    // Called without the lock, so the hook may call Reports(), where this job still shows finished
    // as false.
    if (owner_.onFinish) owner_.onFinish();
    std::lock_guard guard(owner_.mutex_);
    calls_->finished = true;
    calls_->outcome = outcome;
    return !owner_.notSaved;
  }

 private:
  RecordingReports& owner_;
  std::shared_ptr<ReportCalls> calls_;
};

shredding::ReportWriterFactory RecordingReports::Factory() {
  // The entry is added when the writer is made, not when Begin runs, so reports stand in the order
  // of the factory's calls.
  return [this](const shredding::ErasureJob&) -> std::unique_ptr<shredding::ErasureReportWriter> {
    auto calls = std::make_shared<ReportCalls>();
    {
      std::lock_guard guard(mutex_);
      reports_.push_back(calls);
    }
    return std::make_unique<RecordingWriter>(*this, calls);
  };
}

std::vector<ReportCalls> RecordingReports::Reports() const {
  std::lock_guard guard(mutex_);
  std::vector<ReportCalls> copies;
  // Copies the records and not the pointers, so the caller's results stay fixed while workers go
  // on writing.
  for (const auto& report : reports_) copies.push_back(*report);
  return copies;
}

WorkerFixture::WorkerFixture() {
  machine.Plug(simulated::SystemDisk());
  engine = shredding::EngineLibrary::Load(shredding::kEngineLibraryName);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &WorkerFixture::WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"ShreddingTestWindow";
  ::RegisterClassW(&windowClass);
  // Messages that arrive during creation find no user data yet, which is why WindowProc checks
  // self for null. HWND_MESSAGE makes a window that is never shown and only receives messages.
  window_ = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, this);
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  mailbox_ = std::make_shared<framework::WindowMailbox>(window_);
}

WorkerFixture::~WorkerFixture() {
  // The order matters: workers still use the table, sink and reports, so they must end first, and
  // the mailbox lets go of the window before the window is destroyed.
  workers_.WaitPumping();
  mailbox_->Clear();
  ::DestroyWindow(window_);
}

// Runs on the thread that created the window, so the counters need no lock.
LRESULT CALLBACK WorkerFixture::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<WorkerFixture*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == WM_DRIVES_PRESENT) ++self->drivesPresent_;
  if (self && message == WM_DRIVE_PROGRESS) ++self->driveProgress_;
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// The stick is as long as the image, and the image must outlive its use because its destructor
// deletes the file. The returned id is the machine's own; Record() takes the device number
// instead.
int WorkerFixture::PlugStick(const ImageFile& image, DWORD deviceNumber, const std::string& serial, wchar_t letter) {
  simulated::Disk stick = simulated::UsbStick(deviceNumber, serial, static_cast<LONGLONG>(image.size()), letter);
  stick.imageFile = image.path();
  const int id = machine.Plug(stick);
  List();
  return id;
}

int WorkerFixture::PlugBareStick(LONGLONG length, DWORD deviceNumber, const std::string& serial, wchar_t letter) {
  const int id = machine.Plug(simulated::UsbStick(deviceNumber, serial, length, letter));
  List();
  return id;
}

void WorkerFixture::List() {
  discovery::SurveyOptions options;
  std::optional<discovery::DiskSurvey> survey = discovery::SurveyDisks(machine, options);
  // A failed assertion leaves only this function, so the plugging methods still return their id.
  ASSERT_TRUE(survey.has_value());
  discovery::ApplySurvey(table, *survey);
}

shredding::ErasureJob WorkerFixture::JobFor(const discovery::DriveRecord& record, int method, bool format) {
  framework::CriticalSectionGuard guard(table.lock);
  shredding::ErasureJob job;
  job.drive = record.identity;
  job.driveLetters = record.driveLetters;
  job.method = method;
  job.formatAfterwards = format;
  job.startTime = platform::SystemClock().NowSeconds();
  return job;
}

// Starts every worker before waiting, so several jobs can overlap. Enter() is evaluated before
// StartWorker runs, so a worker is registered before its thread exists. If a start fails, the
// assertion returns at once and the destructor waits for those already running.
void WorkerFixture::RunWorkers(std::vector<std::pair<discovery::DriveRecordPtr, shredding::ErasureJob>> jobs) {
  for (auto& [record, job] : jobs) {
    record->state = discovery::DriveState::Busy;
    // Clears an abort request left by an earlier run on the same record.
    record->abortRequested = 0;
    shredding::ShredWorkerSetup setup;
    setup.mailbox = mailbox_;
    setup.table = &table;
    setup.record = record;
    setup.job = std::move(job);
    setup.engine = engine;
    setup.progress = sink.Sink();
    setup.reports = reports.Factory();
    setup.completion = std::make_shared<shredding::JobCompletion>();
    // Kept before setup is moved away, so that the test can inspect it; entries add up over
    // several runs in job order.
    completions.push_back(setup.completion);
    // As the program starts them.
    ASSERT_TRUE(
        framework::StartWorker(std::make_unique<shredding::CTVRRMShredThread>(std::move(setup), workers_.Enter())));
  }
  workers_.WaitPumping();
  // The messages the workers posted last.
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
}

}  // namespace shredding_tests
