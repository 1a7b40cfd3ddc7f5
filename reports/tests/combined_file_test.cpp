// The combined file: appends in its layout, repairs of a damaged end, a foreign file kept beside a new
// one, and writers killed while they append.
#include <gtest/gtest.h>

#include <random>

#include "reports/combined_file.h"
#include "reports/tests/report_test_support.h"
#include "reports/tests/sample_report.h"

namespace {

using report_test::ReadBytes;
using report_test::SampleReport;
using report_test::WriteBytes;

// The exact bytes a new combined file begins with; the tests compare whole files, so line ends
// count too.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<reports>\r\n";
// Twelve bytes with its CR LF, the length the writer process steps back from the end to overwrite
// it.
const std::string kEnd = "</reports>\r\n";

class CombinedFileTest : public ::testing::Test {
 protected:
  // Gives the test its folder; the path ends in a backslash, as names are appended to it directly.
  void SetUp() override { folder_ = report_test::FreshTestFolder(L"combined"); }
  std::wstring AllXml() const { return folder_ + L"all.xml"; }
  reports::CombinedResult Append(int number) {
    return reports::AppendToCombinedFile(folder_, SampleReport(number)).result;
  }

  testing_support::FakeClock clock_;
  std::wstring folder_;
};

TEST_F(CombinedFileTest, FirstSecondAndThirdAppend) {
  const std::string r1 = SampleReport(1), r2 = SampleReport(2), r3 = SampleReport(3);
  ASSERT_EQ(reports::CombinedResult::Appended, Append(1));
  EXPECT_EQ(kHeader + r1 + kEnd, ReadBytes(AllXml()));
  ASSERT_EQ(reports::CombinedResult::Appended, Append(2));
  // The first report is followed by the closing line directly, while each later one gets an extra
  // CR LF, which makes an empty line. The second therefore adjoins the first without a gap.
  EXPECT_EQ(kHeader + r1 + r2 + "\r\n" + kEnd, ReadBytes(AllXml())) << "the second follows the first at once";
  ASSERT_EQ(reports::CombinedResult::Appended, Append(3));
  EXPECT_EQ(kHeader + r1 + r2 + "\r\n" + r3 + "\r\n" + kEnd, ReadBytes(AllXml()));
  // A file that nobody holds is opened at the first attempt, so no pause is made.
  EXPECT_EQ(0, clock_.sleptMilliseconds());
}

// Whatever damaged the end, the bytes of every whole report are kept and the root is closed again.
TEST_F(CombinedFileTest, DamagedEndsAreRepaired) {
  const std::string r1 = SampleReport(1), r2 = SampleReport(2), added = SampleReport(7);
  const std::string two = kHeader + r1 + r2 + "\r\n";
  // Each case gives the bytes before the append and the exact bytes after it. Where a whole report
  // survives, the new one ends with an empty line as any later report does. Where none survives,
  // the result equals a newly started file. A report that lacks only its last line feed counts as
  // whole and is completed.
  const struct {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"closing line cut off after the first report", kHeader + r1, kHeader + r1 + added + "\r\n" + kEnd},
      {"closing line cut off after an empty line", two, two + added + "\r\n" + kEnd},
      {"half a closing line", two + "</repo", two + added + "\r\n" + kEnd},
      {"an unfinished report", kHeader + r1 + r2.substr(0, 100), kHeader + r1 + added + "\r\n" + kEnd},
      {"a report cut inside its end tag", kHeader + r1 + r2.substr(0, r2.size() - 4),
       kHeader + r1 + added + "\r\n" + kEnd},
      {"a report cut after its end tag", kHeader + r1 + r2.substr(0, r2.size() - 1),
       kHeader + r1 + r2 + added + "\r\n" + kEnd},
      {"text after the closing line", two + kEnd + "<!-- edited -->\r\n", two + added + "\r\n" + kEnd},
      {"an empty line after the closing line", two + kEnd + "\r\n", two + added + "\r\n" + kEnd},
      {"line feeds only", "<reports>\n<report>\n</report>\n</reports>\n",
       "<reports>\n<report>\n</report>\n" + added + "\r\n" + kEnd},
      {"the header and half a first report", kHeader + r1.substr(0, 50), kHeader + added + kEnd},
      {"half a header", kHeader.substr(0, 9), kHeader + added + kEnd},
  };
  for (const auto& c : cases) {
    // The cases share one path, so each starts by replacing what the case before left there.
    WriteBytes(AllXml(), c.before);
    EXPECT_EQ(reports::CombinedResult::Appended, Append(7)) << c.what;
    EXPECT_EQ(c.after, ReadBytes(AllXml())) << c.what;
  }
}

TEST_F(CombinedFileTest, AForeignFileIsKeptAndANewOneStartedBesideIt) {
  const std::string foreign = "these are my notes, not reports\r\n";
  WriteBytes(AllXml(), foreign);
  report_test::MarkDamagedOnPurpose(folder_, L"all.xml");
  ASSERT_EQ(reports::CombinedResult::Appended, Append(1));
  // The second append must find the file started by the first and go on in it, instead of starting
  // yet another one.
  ASSERT_EQ(reports::CombinedResult::Appended, Append(2));
  EXPECT_EQ(foreign, ReadBytes(AllXml()));
  EXPECT_EQ(kHeader + SampleReport(1) + SampleReport(2) + "\r\n" + kEnd, ReadBytes(folder_ + L"all(1).xml"));
}

TEST_F(CombinedFileTest, ALockedFileIsWaitedForTenTimes) {
  ASSERT_EQ(reports::CombinedResult::Appended, Append(1));
  const std::string before = ReadBytes(AllXml());
  // Share mode 0 makes every other open of the file fail until this handle is closed, even in the
  // same process.
  HANDLE held = CreateFileW(AllXml().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  const reports::CombinedAppend outcome = reports::AppendToCombinedFile(folder_, SampleReport(2));
  // Closed before the file is read again below, since the handle would shut out that read too.
  CloseHandle(held);
  EXPECT_EQ(reports::CombinedResult::Unavailable, outcome.result);
  EXPECT_EQ(AllXml(), outcome.path);
  // Ten attempts have nine pauses between them, hence 9000 and not 10000.
  EXPECT_EQ(9000, clock_.sleptMilliseconds()) << "ten attempts, a second apart";
  EXPECT_EQ(before, ReadBytes(AllXml()));
  // Released meanwhile: the next attempt gets in.
  EXPECT_EQ(reports::CombinedResult::Appended, Append(2));
}

// Runs the writer process; `mode` as the writer takes it. Returns once the writer has signalled
// `steps` times, with the process still running.
class Writer {
 public:
  Writer(const std::wstring& folder, const wchar_t* mode) {
    static int counter = 0;
    // Process id and counter keep the names apart, both between test runs at the same time and
    // between the writers of one run.
    const std::wstring eventName =
        L"PerimoCombinedWriter-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    // Created before the process starts, because the writer opens the event by name and exits when
    // it is not there. It resets itself after each wait that succeeds, so every step needs a new
    // signal.
    event_ = CreateEventW(nullptr, FALSE, FALSE, eventName.c_str());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring bin(self);
    bin.resize(bin.find_last_of(L'\\') + 1);
    // Without its trailing backslash: before a closing quote it would escape the quote.
    const std::wstring bare = folder.substr(0, folder.size() - 1);
    // The writer puts the backslash back behind the folder. Its program is expected beside the
    // test's own.
    std::wstring command = L"\"" + bin + L"combined_file_writer.exe\" \"" + bare + L"\" " + mode + L" " + eventName;
    STARTUPINFOW startup{sizeof startup};
    started_ =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_);
  }
  // Closing the handles does not end the process; Kill does that.
  ~Writer() {
    if (started_) {
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    CloseHandle(event_);
  }
  bool WaitForSteps(int steps) {
    for (int i = 0; i < steps; ++i) {
      // Signals set before a wait takes them merge into one, so the writer may be ahead of the
      // steps counted here but not behind. False means that a signal did not come within 30
      // seconds.
      if (WaitForSingleObject(event_, 30000) != WAIT_OBJECT_0) return false;
    }
    return true;
  }
  void Kill() {
    TerminateProcess(process_.hProcess, 9);
    // TerminateProcess returns before the process is gone. Its handle on the combined file could
    // still block the next append, so the end is waited for.
    WaitForSingleObject(process_.hProcess, 30000);
  }
  bool started() const { return started_; }

 private:
  HANDLE event_ = nullptr;
  PROCESS_INFORMATION process_{};
  // Guards the two process handles, which are valid only after a successful start.
  bool started_ = false;
};

// Killed at any moment of its appends, a writer leaves a file that the next append makes whole; the
// host's xmllint checks every one of these files afterwards.
TEST_F(CombinedFileTest, WriterKilledWhileAppendingLeavesAWholeFileAfterTheNextAppend) {
  // The fixed seed gives the same series of delays in every run, though where the kill lands still
  // depends on timing.
  std::mt19937 random(20240501);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // A folder for each round, so that every round's file remains for the later check.
    const std::wstring folder = folder_ + L"round" + std::to_wstring(round) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    Writer writer(folder, L"loop");
    ASSERT_TRUE(writer.started());
    const int steps = 3 + round;
    ASSERT_TRUE(writer.WaitForSteps(steps));
    // The last signal came after a finished append; the delay of 0 to 15 ms lets the kill fall at
    // different points of those that follow.
    Sleep(std::uniform_int_distribution<int>(0, 15)(random));
    writer.Kill();
    ASSERT_EQ(reports::CombinedResult::Appended, reports::AppendToCombinedFile(folder, SampleReport(500)).result);
    const std::string all = ReadBytes(folder + L"all.xml");
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the file.
    EXPECT_EQ(0u, all.rfind(kHeader, 0));
    EXPECT_EQ(kEnd, all.substr(all.size() - kEnd.size()));
    // Each step waited for stands for at least one finished report, and the append after the kill
    // adds one: round 0 must hold at least 3 + 1.
    EXPECT_GE(report_test::Count(all, "</report>\r\n"), static_cast<std::size_t>(steps + 1));
    // Equal numbers of start and end tags show that no half report was left in.
    EXPECT_EQ(report_test::Count(all, "<report "), report_test::Count(all, "</report>\r\n"));
    EXPECT_NE(std::string::npos, all.find(SampleReport(500)));
  }
}

TEST_F(CombinedFileTest, WriterKilledBetweenItsWritesOrInsideOneIsRepaired) {
  for (const wchar_t* mode : {L"no-closing-line", L"torn"}) {
    SCOPED_TRACE(report_test::Narrow(mode));
    const std::wstring folder = folder_ + mode + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    // The writer opens an existing file only and overwrites its closing line, so two appends
    // prepare one first.
    ASSERT_EQ(reports::CombinedResult::Appended, reports::AppendToCombinedFile(folder, SampleReport(1)).result);
    ASSERT_EQ(reports::CombinedResult::Appended, reports::AppendToCombinedFile(folder, SampleReport(2)).result);
    Writer writer(folder, mode);
    ASSERT_TRUE(writer.started());
    // In these modes the writer signals after its flush and then sleeps, so the kill meets a known
    // state and needs no random delay.
    ASSERT_TRUE(writer.WaitForSteps(1));
    writer.Kill();
    const std::string damaged = ReadBytes(folder + L"all.xml");
    // Proves that the damage was done; with the closing line still in place there would be nothing
    // to repair.
    EXPECT_NE(kEnd, damaged.substr(damaged.size() - kEnd.size()));
    ASSERT_EQ(reports::CombinedResult::Appended, reports::AppendToCombinedFile(folder, SampleReport(3)).result);
    const std::string whole = kHeader + SampleReport(1) + SampleReport(2) + "\r\n";
    // The torn half is dropped. The other mode leaves report 99 whole, so it is kept, and the new
    // one follows at once because the writer added no empty line.
    const std::string expected = std::wstring(mode) == L"torn"
                                     ? whole + SampleReport(3) + "\r\n" + kEnd
                                     : whole + SampleReport(99) + SampleReport(3) + "\r\n" + kEnd;
    EXPECT_EQ(expected, ReadBytes(folder + L"all.xml"));
  }
}

}  // namespace
