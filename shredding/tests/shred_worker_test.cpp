// The shred worker on a simulated machine whose sticks are image files, erased by the real engine: the
// outcome that reaches the display, the record and the report, the identity check right before the
// engine runs, a stick pulled mid-erasure, and the format after a successful erasure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "shredding/shred_results.h"
#include "worker_fixture.h"

namespace shredding_tests {
namespace {

using discovery::DriveState;

class ShredWorkerTest : public WorkerFixture, public ::testing::Test {};

// Each case plugs its own stick under the next device number, from 2 to 5, so the codes the sink
// kept for an earlier case cannot mix with those of this one. StatusCodes leaves out the engine's
// percentages, which is why a whole erasure is expected to give a single code.
TEST_F(ShredWorkerTest, EngineOutcomesReachTheDisplayTheRecordAndTheReport) {
  struct Case {
    const char* name;
    int method;
    bool abortAtFirstProgress;
    bool denyWrites;  // the image cannot be written: the engine's open fails
    int expectedResult;
    DriveState expectedState;
  };
  const Case cases[] = {
      {"success", kQuickMethod, false, false, TVR_SHRED_OK, DriveState::Done},
      {"abort", kQuickMethod, true, false, TVR_SHRED_ABORTED, DriveState::Aborted},
      {"write refused", kQuickMethod, false, true, TVR_SHRED_ACCESS_DENIED, DriveState::Done},
      {"no such method", 55, false, false, TVR_SHRED_UNKNOWN_ALGORITHM, DriveState::Done},
  };
  DWORD number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageFile image(4 * kMiB);
    PlugStick(image, number, "CASE" + std::to_string(number) + "XYZ", static_cast<wchar_t>(L'D' + number));
    discovery::DriveRecordPtr record = Record(number);
    ASSERT_TRUE(record);
    // An earlier erasure of the same disk succeeded: nothing of it may pass for this one's outcome.
    record->erased = 1;
    record->formatted = 1;
    if (c.denyWrites) image.DenyWrites();
    const std::vector<std::uint8_t> before = image.Contents();
    const unsigned id = number;
    // The engine polls the record's abortRequested through the pointer that Erase hands it, so
    // setting it from inside a progress call stops this job midway. Codes 0 to 100 are the
    // engine's percentages; the outcome codes lie outside that range and do not trigger it.
    sink.onCall = [&](unsigned callId, int code) {
      if (c.abortAtFirstProgress && callId == id && code >= 0 && code <= 100) record->abortRequested = 1;
    };
    RunWorker(record, JobFor(*record, c.method));
    sink.onCall = nullptr;

    EXPECT_EQ(std::vector<int>{c.expectedResult}, sink.StatusCodes(id)) << "one outcome, no format";
    EXPECT_EQ(c.expectedResult, record->resultCode);
    EXPECT_EQ(c.expectedResult == TVR_SHRED_OK, record->erased != 0);
    EXPECT_EQ(0, record->formatted);
    EXPECT_EQ(c.expectedState, record->state.load());
    // An erased image has no marker left, and a job that was refused leaves every byte as it was.
    // The aborted case is checked for neither, as the engine may already have overwritten part of
    // the image when it saw the flag.
    if (c.expectedResult == TVR_SHRED_OK) {
      EXPECT_EQ(0, image.MarkersLeft());
    } else if (c.denyWrites || c.expectedResult == TVR_SHRED_UNKNOWN_ALGORITHM) {
      EXPECT_EQ(before, image.Contents());
    }

    const ReportCalls report = reports.Reports().back();
    EXPECT_TRUE(report.begun);
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(id, report.job.drive.deviceNumber);
    EXPECT_EQ(c.expectedResult, report.outcome.resultCode);
    EXPECT_EQ(c.expectedResult == TVR_SHRED_OK, report.outcome.erased);
    EXPECT_EQ(c.expectedResult == TVR_SHRED_ABORTED, report.outcome.aborted);
    EXPECT_FALSE(report.outcome.formatted);
    EXPECT_TRUE(completions.back()->ended);
    EXPECT_EQ(c.expectedResult, completions.back()->resultCode);
    image.AllowWrites();
    ++number;
  }
  // One WM_DRIVES_PRESENT per job whatever its outcome, so four cases give four; the count runs on
  // through the loop.
  EXPECT_EQ(static_cast<int>(std::size(cases)), DrivesPresentMessages());
  EXPECT_EQ(0u, machine.OpenHandleCount());
}

TEST_F(ShredWorkerTest, TheWindowHearsOfTheEndOnlyAfterTheReportIsWritten) {
  ImageFile image(4 * kMiB);
  PlugStick(image, 3, "ORDER0001");
  // Starts at -1 so that a Finish that was not called shows up as a failure instead of passing for
  // "no message yet". ExitInstance finishes the report before it sends WM_DRIVES_PRESENT, so the
  // count seen from inside Finish must still be 0, and 1 once the worker has ended.
  int messagesWhenFinished = -1;
  reports.onFinish = [&] { messagesWhenFinished = DrivesPresentMessages(); };
  RunWorker(Record(3), JobFor(*Record(3)));
  EXPECT_EQ(0, messagesWhenFinished);
  EXPECT_EQ(1, DrivesPresentMessages());
  EXPECT_GE(DriveProgressMessages(), 1) << "the window repaints the row once the record is settled";
}

TEST_F(ShredWorkerTest, AJobWhoseWindowHasGoneStillEndsWithItsReportAndTellsNobody) {
  ImageFile image(4 * kMiB);
  PlugStick(image, 3, "NOWINDOW1");
  // The window is destroyed while the engine runs: it cleared its mailbox.
  sink.onCall = [&](unsigned, int code) {
    // The first percentage already clears the mailbox, and clearing it again at the later ones
    // changes nothing. From then on the Post in SettleRecord and the Send in ExitInstance reach no
    // window, while the sink, which does not go through the mailbox, still gets the outcome.
    if (code >= 0 && code <= 100) ClearMailbox();
  };
  RunWorker(Record(3), JobFor(*Record(3)));
  sink.onCall = nullptr;
  EXPECT_EQ(std::vector<int>{TVR_SHRED_OK}, sink.StatusCodes(3));
  EXPECT_EQ(0, image.MarkersLeft());
  ASSERT_EQ(1u, reports.Reports().size());
  EXPECT_TRUE(reports.Reports()[0].finished) << "the report is the worker's own work";
  EXPECT_TRUE(completions.back()->ended);
  EXPECT_TRUE(completions.back()->reportSaved);
  EXPECT_EQ(DriveState::Done, Record(3)->state.load()) << "settled by the worker itself";
  EXPECT_EQ(0, DrivesPresentMessages());
  EXPECT_EQ(0, DriveProgressMessages());
}

// The outcome is reported raised, so that it does not wait behind the engines of other disks; the
// report is written at the worker's own priority again.
TEST_F(ShredWorkerTest, OnlyTheOutcomeIsReportedAtRaisedPriority) {
  ImageFile image(4 * kMiB);
  PlugStick(image, 3, "RAISED001");
  // Both start at a value that is no real priority, so a callback that did not run fails the
  // comparison below. They are atomic because the worker's thread writes them and the test's
  // thread reads them.
  std::atomic<int> priorityAtOutcome{THREAD_PRIORITY_ERROR_RETURN};
  std::atomic<int> priorityAtFinish{THREAD_PRIORITY_ERROR_RETURN};
  sink.onCall = [&](unsigned, int code) {
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it, so the priority
    // has to be read here, inside the callback on the worker's thread. The raise lasts only for
    // the body of ReportOutcome; by the time Finish runs the scoped priority has been put back.
    if (code == TVR_SHRED_OK) priorityAtOutcome = ::GetThreadPriority(::GetCurrentThread());
  };
  reports.onFinish = [&] { priorityAtFinish = ::GetThreadPriority(::GetCurrentThread()); };
  RunWorker(Record(3), JobFor(*Record(3)));
  sink.onCall = nullptr;
  EXPECT_EQ(THREAD_PRIORITY_HIGHEST, priorityAtOutcome.load());
  EXPECT_EQ(THREAD_PRIORITY_NORMAL, priorityAtFinish.load());
}

TEST_F(ShredWorkerTest, AReportThatFailsDoesNotStopTheJob) {
  ImageFile image(4 * kMiB);
  PlugStick(image, 3, "THROWS001");
  // BeginReport stores the report before it calls Begin, so the exception that Guarded swallows
  // leaves report_ set and ExitInstance still calls Finish on it. That is why the single code
  // expected below is the outcome, with no kStatusReportMissing after it.
  reports.throwInBegin = true;
  RunWorker(Record(3), JobFor(*Record(3)));
  EXPECT_EQ(std::vector<int>{TVR_SHRED_OK}, sink.StatusCodes(3));
  EXPECT_EQ(1, DrivesPresentMessages());
  EXPECT_TRUE(completions.back()->ended);
}

TEST_F(ShredWorkerTest, AReportThatCouldNotBeSavedIsToldInTheRowAndToTheOperator) {
  ImageFile image(4 * kMiB);
  PlugStick(image, 3, "NOREPORT1");
  reports.notSaved = true;
  const size_t messagesBefore = prompts.messages().size();
  RunWorker(Record(3), JobFor(*Record(3)));
  // The order matters: 200 comes from ReportOutcome while the job runs, 500 from ExitInstance
  // after Finish has returned false. The row therefore ends at the later code, while the result in
  // the completion stays that of the erasure.
  EXPECT_EQ((std::vector<int>{TVR_SHRED_OK, shredding::kStatusReportMissing}), sink.StatusCodes(3))
      << "the row does not stay at \"Erased\"";
  EXPECT_EQ(messagesBefore + 1, prompts.messages().size());
  EXPECT_TRUE(completions.back()->ended);
  EXPECT_FALSE(completions.back()->reportSaved);
  EXPECT_EQ(TVR_SHRED_OK, completions.back()->resultCode) << "the erasure itself succeeded";
}

TEST_F(ShredWorkerTest, ADiskThatIsNoLongerTheListedOneIsNotWritten) {
  // Each change happens between the Start (the job is taken) and the worker's check.
  struct Case {
    const char* name;
    std::function<void(WorkerFixture&, int diskId, DWORD number, const ImageFile& image)> change;
    int expectedResult;
  };
  // Puts a different stick in the place of the listed one, under the same device number and backed
  // by the same image file. A worker that failed to notice the change would write into that image,
  // and the comparison with its earlier contents would show it.
  auto replug = [](WorkerFixture& f, int id, DWORD number, const std::string& serial, LONGLONG length,
                   const ImageFile& image) {
    f.machine.Pull(id);
    simulated::Disk other = simulated::UsbStick(number, serial, length, L'E');
    other.imageFile = image.path();
    f.machine.Plug(other);
  };
  const Case cases[] = {
      {"serial changed",
       [](WorkerFixture& f, int id, DWORD, const ImageFile&) { f.machine.SetSerialNumber(id, "OTHER999"); },
       shredding::kShredDiskChanged},
      {"another stick took the number",
       [&](WorkerFixture& f, int id, DWORD number, const ImageFile& image) {
         // Same size as the listed stick, 4 MiB, so the serial number is what gives it away.
         replug(f, id, number, "NEWCOMER1", static_cast<LONGLONG>(image.size()), image);
       },
       shredding::kShredDiskChanged},
      {"size changed",
       [&](WorkerFixture& f, int id, DWORD number, const ImageFile& image) {
         // The reverse of the case before: the listed serial number, but 8 MiB instead of 4, so
         // the size alone has to be enough for a refusal.
         replug(f, id, number, "LISTED00" + std::to_string(number), static_cast<LONGLONG>(image.size() * 2), image);
       },
       shredding::kShredDiskChanged},
      {"pulled", [](WorkerFixture& f, int id, DWORD, const ImageFile&) { f.machine.Pull(id); },
       TVR_SHRED_DISK_NOT_FOUND},
  };
  DWORD number = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageFile image(4 * kMiB);
    const int id = PlugStick(image, number, "LISTED00" + std::to_string(number), static_cast<wchar_t>(L'D' + number));
    discovery::DriveRecordPtr record = Record(number);
    ASSERT_TRUE(record);
    // Has to be taken before the change below. A job made afterwards would describe the new disk,
    // and the identity check would find nothing wrong with it.
    shredding::ErasureJob job = JobFor(*record);  // as the operator confirmed it
    const std::vector<std::uint8_t> before = image.Contents();
    c.change(*this, id, number, image);
    RunWorker(record, std::move(job));
    EXPECT_EQ(before, image.Contents()) << "not one byte written";
    EXPECT_EQ(std::vector<int>{c.expectedResult}, sink.StatusCodes(number));
    EXPECT_EQ(c.expectedResult, record->resultCode);
    EXPECT_EQ(0, record->erased);
    const ReportCalls report = reports.Reports().back();
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(c.expectedResult, report.outcome.resultCode);
    // A pulled stick is reported as not found, not as changed: diskChanged is reserved for a
    // number that now belongs to another disk.
    EXPECT_EQ(c.expectedResult == shredding::kShredDiskChanged, report.outcome.diskChanged);
    EXPECT_FALSE(report.outcome.erased);
    ++number;
  }
  EXPECT_EQ(0u, machine.OpenHandleCount());
}

TEST_F(ShredWorkerTest, AStickPulledMidErasureEndsAsAFailureWithItsReportAndItsRecordLivesOn) {
  ImageFile image(16 * kMiB);
  const int id = PlugStick(image, 5, "PULLED001");
  discovery::DriveRecordPtr record = Record(5);
  // A plain pointer, so that the callback does not keep the record alive and spoil the check at
  // the end that it has been freed. It stays valid during the callbacks because the worker holds
  // the record for the whole job.
  discovery::DriveRecord* erased = record.get();
  const long recordsBefore = discovery::DriveRecord::LiveCount();
  std::atomic<bool> pulled{false};
  std::atomic<bool> sawLost{false};
  sink.onCall = [&](unsigned callId, int code) {
    // The exchange lets only the first percentage pull the stick; the later ones find the flag
    // already set. The stale flag is written under the table's lock because RecordResult reads it
    // under that lock.
    if (callId == 5 && code >= 0 && code <= 100 && !pulled.exchange(true)) {
      machine.Pull(id);
      // The next discovery pass finds it gone: stale, and the table lets go of it while it is erased.
      framework::CriticalSectionGuard guard(table.lock);
      erased->stale = 1;
    }
    // A negative code here is the failed outcome. RecordResult has set the state to Lost before
    // ReportOutcome sends that code, and SettleRecord moves it on afterwards, so Lost can be
    // observed only from inside this call.
    if (callId == 5 && code < 0) sawLost = erased->state.load() == DriveState::Lost;
  };
  shredding::ErasureJob job = JobFor(*record);
  // Only the worker holds the record from here on.
  std::weak_ptr<discovery::DriveRecord> watched = record;
  {
    discovery::DriveRecordPtr held = record;
    // Marks the record so that purgeStale takes it out of the table. With the test's own pointer
    // reset as well, `held` and the worker's copy are the only owners, and the inner block ends
    // `held` before the weak pointer is checked.
    record->stale = 1;
    table.purgeStale();
    record.reset();
    RunWorker(held, std::move(job));
  }
  sink.onCall = nullptr;
  EXPECT_TRUE(sawLost) << "a lost disk passes through Lost before its outcome";
  EXPECT_EQ(std::vector<int>{TVR_SHRED_WRITE_ERROR}, sink.StatusCodes(5));
  const ReportCalls report = reports.Reports().back();
  EXPECT_TRUE(report.finished);
  EXPECT_EQ(TVR_SHRED_WRITE_ERROR, report.outcome.resultCode);
  EXPECT_FALSE(report.outcome.erased);
  EXPECT_TRUE(watched.expired()) << "freed once the worker let go of it";
  // The earlier count was taken while this record still existed, so exactly one fewer means that
  // it went and no other did.
  EXPECT_EQ(recordsBefore - 1, discovery::DriveRecord::LiveCount());
}

TEST_F(ShredWorkerTest, AMissingEngineStillEndsTheJobWithItsReport) {
  ImageFile image(4 * kMiB);
  PlugStick(image, 6, "NOENGINE1");
  // This library loads but has none of the engine's exports. Erase therefore stops before the
  // identity check, and since getNrOfRounds is missing too, the report is begun with the initial 0
  // rounds.
  engine = shredding::EngineLibrary::Load(L"version.dll");
  const std::vector<std::uint8_t> before = image.Contents();
  RunWorker(Record(6), JobFor(*Record(6)));
  EXPECT_EQ(std::vector<int>{shredding::kShredEngineMissing}, sink.StatusCodes(6));
  EXPECT_EQ(before, image.Contents());
  EXPECT_TRUE(reports.Reports().back().finished);
  EXPECT_EQ(0, reports.Reports().back().rounds);
  EXPECT_TRUE(prompts.messages().empty()) << "the window tells the operator, once";
}

TEST_F(ShredWorkerTest, ASimulatedDiskWithoutImageFileIsNeverHandedToTheEngine) {
  PlugBareStick(8'004'304'896, 7, "NOIMAGE01");
  // The stick is still the one that was listed, so the identity check has no reason to refuse it;
  // the refusal has to come from RunEngineOnDisk, which finds no image file to erase.
  RunWorker(Record(7), JobFor(*Record(7)));
  EXPECT_EQ(std::vector<int>{TVR_SHRED_DISK_NOT_FOUND}, sink.StatusCodes(7));
}

// ---- the format after the erasure ----

// The codes with the formatter's percentages (the 300 of its 0 % included) left out.
std::vector<int> WithoutFormatPercentages(const std::vector<int>& codes) {
  std::vector<int> kept;
  for (size_t i = 0; i < codes.size(); ++i) {
    // The first code is kept by its position, since the worker's own 300 has the same value as the
    // formatter's 0 %. For example 300, 300, 320, 399, 400 becomes 300, 400.
    const bool percentage =
        i > 0 && codes[i] >= shredding::kStatusFormatStarted && codes[i] <= shredding::kStatusFormatLast;
    if (!percentage) kept.push_back(codes[i]);
  }
  return kept;
}

TEST_F(ShredWorkerTest, FormatAfterErasureMakesANewPartitionAndFormatsItsVolume) {
  ImageFile image(64 * kMiB);
  const int id = PlugStick(image, 2, "FORMAT001", L'E');
  discovery::DriveRecordPtr record = Record(2);
  RunWorker(record, JobFor(*record, kQuickMethod, true));

  const std::vector<int> codes = sink.StatusCodes(2);
  EXPECT_EQ((std::vector<int>{300, 400}), WithoutFormatPercentages(codes)) << "no 200: the format follows";
  // Leaves out the two ends, the worker's own 300 and its closing 400. What lies between comes
  // from the formatter as 300 plus the percentage, with 100 % held at 399 so that it cannot be
  // taken for the end of the format.
  const bool percentagesInRange =
      std::all_of(codes.begin() + 1, codes.end() - 1, [](int code) { return code >= 300 && code < 400; });
  EXPECT_TRUE(percentagesInRange) << "the formatter's 100 % is 399: only the worker says 400";
  EXPECT_EQ(399, codes[codes.size() - 2]);

  std::optional<simulated::Disk> disk = machine.DiskState(id);
  ASSERT_TRUE(disk);
  ASSERT_EQ(1u, disk->volumes.size()) << "one partition's volume";
  const simulated::Volume& volume = disk->volumes.front();
  // The partition starts at 1 MiB, 1,048,576 bytes, which is sector 2048 with sectors of 512
  // bytes; the same start is read back from the partition table further down.
  EXPECT_EQ(1024 * 1024, volume.offset);
  EXPECT_EQ(L"Shredded", volume.label.value_or(L""));
  ASSERT_EQ(1u, formatter.Formats().size());
  const simulated::FormatRequest format = formatter.Formats().front();
  EXPECT_EQ(std::wstring{volume.letter} + L":\\", format.root) << "the new partition's volume, found by its extents";
  // 64 MiB is well under the 2 GiB up to which FileSystemForSize picks FAT.
  EXPECT_EQ(L"FAT", format.fileSystem);
  EXPECT_EQ(L"Shredded", format.label);
  EXPECT_EQ(platform::kFormatMediaHardDisk, format.media);
  EXPECT_FALSE(format.quickFormat);
  ASSERT_EQ(1u, formatter.Labels().size());
  EXPECT_EQ(format.root, formatter.Labels().front().root);

  // The partition table is in the image, as Windows writes it to a disk.
  const std::vector<std::uint8_t> bytes = image.Contents();
  // The last two bytes of the first sector hold the boot signature. The partition entries begin at
  // byte 446; in the first one, byte 4 is the type and bytes 8 to 11 are the start sector, lowest
  // byte first, so 00 08 00 00 reads as 2048.
  EXPECT_EQ(0x55, bytes[510]);
  EXPECT_EQ(0xAA, bytes[511]);
  EXPECT_EQ(PARTITION_HUGE, bytes[446 + 4]);
  EXPECT_EQ(2048u, bytes[446 + 8] | bytes[446 + 9] << 8 | bytes[446 + 10] << 16 | bytes[446 + 11] << 24);

  EXPECT_EQ(TVR_SHRED_OK, record->resultCode);
  EXPECT_EQ(1, record->erased);
  EXPECT_EQ(1, record->formatted);
  // With a format to follow, the worker sends no outcome code, so this final state cannot come
  // from an outcome report; SettleRecord makes sure of it.
  EXPECT_EQ(DriveState::Done, record->state.load());
  const ReportCalls report = reports.Reports().back();
  EXPECT_TRUE(report.outcome.erased);
  EXPECT_TRUE(report.outcome.formatRequested);
  EXPECT_TRUE(report.outcome.formatted);
  EXPECT_EQ(0u, machine.OpenHandleCount());
}

TEST_F(ShredWorkerTest, AFailedFormatLeavesTheErasureErasedAndTheDiskUnformatted) {
  struct Case {
    const char* name;
    simulated::FormatOutcome outcome;
    bool failLabel;
    bool expectFormatted;
    size_t expectedMessages;
  };
  const Case cases[] = {
      {"formatter fails", simulated::FormatOutcome::Fails, false, false, 0},
      {"formatter never says how it ended", simulated::FormatOutcome::EndsUnsaid, false, false, 0},
      {"no formatter", simulated::FormatOutcome::LibraryMissing, false, false, 0},
      {"label refused", simulated::FormatOutcome::Succeeds, true, true, 1},
  };
  DWORD number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageFile image(8 * kMiB);
    PlugStick(image, number, "FAIL" + std::to_string(number) + "FMT", static_cast<wchar_t>(L'D' + number));
    // The first three cases differ in how the formatter ends, and all of them count as failed:
    // silence about the end is not taken for success. In the last one the format itself succeeds
    // and only the label is refused, which still counts as formatted and costs the operator one
    // message.
    formatter.QueueOutcome(c.outcome);
    formatter.FailLabels(c.failLabel);
    const size_t messagesBefore = prompts.messages().size();
    RunWorker(Record(number), JobFor(*Record(number), kQuickMethod, true));
    // A format that failed ends with its own code, so that the row says so.
    EXPECT_EQ((std::vector<int>{300, c.expectFormatted ? 400 : 401}),
              WithoutFormatPercentages(sink.StatusCodes(number)));
    EXPECT_EQ(TVR_SHRED_OK, Record(number)->resultCode);
    EXPECT_EQ(1, Record(number)->erased);
    EXPECT_EQ(c.expectFormatted, Record(number)->formatted != 0);
    EXPECT_EQ(c.expectFormatted, reports.Reports().back().outcome.formatted);
    EXPECT_TRUE(reports.Reports().back().outcome.erased);
    // Asserted rather than expected, because the lines below read the last message and need one to
    // be there.
    ASSERT_EQ(messagesBefore + c.expectedMessages, prompts.messages().size());
    if (c.expectedMessages != 0) {
      EXPECT_EQ(L"Could not label volume.", prompts.messages().back().text);
      EXPECT_EQ(UINT{MB_OK | MB_ICONERROR}, prompts.messages().back().flags);
    }
    ++number;
  }
  formatter.FailLabels(false);
}

TEST_F(ShredWorkerTest, FormatsOfSeveralDisksRunOneAtATimeEachWithItsOwnProgress) {
  formatter.SetProgress({0, 20, 40, 60, 80, 100}, 30);
  // Owned through pointers so that the images keep their addresses as the vector grows, and all of
  // them last until the three workers have ended.
  std::vector<std::unique_ptr<ImageFile>> images;
  std::vector<std::pair<discovery::DriveRecordPtr, shredding::ErasureJob>> jobs;
  for (DWORD number = 2; number < 5; ++number) {
    images.push_back(std::make_unique<ImageFile>(8 * kMiB));
    PlugStick(*images.back(), number, "MANY" + std::to_string(number) + "FMT", static_cast<wchar_t>(L'D' + number));
  }
  for (DWORD number = 2; number < 5; ++number)
    jobs.emplace_back(Record(number), JobFor(*Record(number), kQuickMethod, true));
  RunWorkers(std::move(jobs));
  // The erasures may overlap, but the formatter's callback has no context and finds its disk in
  // the process-wide CurrentFormat(), so FormatLock() must let the formats in singly.
  EXPECT_EQ(1, formatter.MostAtOnce());
  ASSERT_EQ(3u, formatter.Formats().size());
  for (unsigned number = 2; number < 5; ++number) {
    // The first 300 is the worker's start, sent before its format begins; the second is the
    // formatter's 0 %. Then 20 gives 320 and so on up to 380, 100 is held at 399, and 400 is the
    // worker's end. Progress sent to the wrong disk would leave one list short and another too
    // long.
    EXPECT_EQ((std::vector<int>{300, 300, 320, 340, 360, 380, 399, 400}), sink.StatusCodes(number));
    EXPECT_EQ(1, Record(number)->formatted);
  }
}

}  // namespace
}  // namespace shredding_tests
