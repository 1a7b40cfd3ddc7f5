// The component form against a recording component: every call in its order, the answers the program
// relies on, retries of a refused save, and the text form taking over whenever a call fails.
#include <gtest/gtest.h>

#include "reports/erasure_report.h"
#include "reports/machine_identity.h"
#include "reports/report_naming.h"
#include "reports/tests/fake_report_component.h"
#include "reports/tests/report_test_support.h"
#include "reports/wmi_connection.h"

namespace {

using report_test::Exists;
using report_test::FakeReportComponent;
using report_test::kSettingsKey;
using report_test::SetMachineDword;
using report_test::SetMachineString;

// Drives a whole report job against a fake that records each component call as text, so a test can
// compare the calls, their order and their arguments. Most tests set the fake's answers or the
// registry first, then call RunJob, which creates the report, lets time pass, writes the drive
// report and saves. They then check the recorded calls, the path saved and whether the text form
// stepped in. Registry, clock and folder come from the base fixture, so names and times are the
// same on every run.
class ComponentFormTest : public report_test::ReportTest {
 protected:
  ComponentFormTest() : ReportTest(L"component-fake") {}
  // The base fixture is set up first. The name stored afterwards is what the expected
  // SetValue(erasure_person|Jane Doe) call carries.
  void SetUp() override {
    ReportTest::SetUp();
    SetMachineString(report_test::kReportProductKey, L"erasure_person", L"Jane Doe");
  }
  void TearDown() override {
    // The one reference left is the fake's own. Reports made in a test body must therefore be
    // destroyed before this runs, as locals are.
    EXPECT_EQ(1, fake_.references()) << "every reference the report took is given back";
    ReportTest::TearDown();
  }

  // One whole job through the component; the result of Save.
  int RunJob(const reports::ReportSubject& subject, std::wstring* saved = nullptr,
             const reports::ErasureOutcome& outcome = report_test::Succeeded()) {
    // Handing over the fake's factory puts the recording component in place of the registered one.
    // A null report gives -1, which no test accepts as the result of a save.
    std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(subject, fake_.Factory());
    if (!report) return -1;
    // The clock has to move after Create, which fixes the start time, and before the drive report,
    // which takes the end time. 3723 seconds are 1 h 2 min 3 s: a start at 14:05:00 ends at
    // 15:07:03, with 01:02:03 elapsed.
    clock_.advance(3723 * 1000);
    report->WriteDriveReport(outcome);
    return report->Save(saved);
  }
  // The name carries the minute the job started, 14:05, not the minute it was saved.
  std::wstring Main() const { return folder_ + L"2024-05-01-1405.xml"; }
  // Only the text form writes the combined all.xml, so its presence shows which form produced the
  // report.
  bool TextReportWritten() const { return Exists(folder_ + L"all.xml"); }

  // A member, so that it outlives the reports that tests create in their bodies and that hold
  // references to it.
  FakeReportComponent fake_;
};

TEST_F(ComponentFormTest, EveryCallInItsOrder) {
  std::wstring saved;
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), &saved));
  EXPECT_EQ(Main(), saved);
  // Taken from the build's own macro, so a new version number does not break the expected list.
  const std::wstring version = PERIMO_VERSION_TEXT;
  // Node numbers follow the order in which nodes are handed out: 1 is the root, 2 the created
  // disks node, 3 the target under the root, 4 the disk under disks, 5 the target's device
  // identification and 6 the operating system section. Drive values go to both 3 and 4, the
  // erasure's values to 1. The sizes follow from the fixture: 31266816 sectors of 512 bytes are
  // 16008609792 bytes, and two rounds clean 62533632 sectors.
  const std::vector<std::wstring> expected = {
      L"Initialize(Perimo|" + version + L")",
      L"SetValue(erasure_person|Jane Doe)",
      L"SetFieldValue(fields|info_operator|Jane <JD> Doe)",
      L"SetFieldValue(fields\\extra_order|title|Order \"number\")",
      L"SetFieldValue(fields\\extra_order|value|A-17 & B)",
      L"SetFieldValue(fields\\extramail|title|MailReportToAddress)",
      L"SetFieldValue(fields\\extramail|value|it@example.com)",
      L"GetRootNode()",
      L"FindNode(disks)",
      L"CreateNode(disks)",
      L"AddChild(node:1|target)",
      L"AddChild(node:2|disk)",
      L"AddChild(node:3|device_identification)",
      L"AddValue(node:5|string|port|2)",
      L"AddValue(node:5|string|path|0)",
      L"AddValue(node:5|string|target|1)",
      L"AddValue(node:5|string|lun|0)",
      L"AddValue(node:5|string|device_id|951166B)",
      L"AddValue(node:3|string|type|disk)",
      L"AddValue(node:4|string|type|disk)",
      L"AddValue(node:3|string|model|DataStick <Pro>)",
      L"AddValue(node:4|string|model|DataStick <Pro>)",
      L"AddValue(node:3|string|vendor|Kingmax & Sons)",
      L"AddValue(node:4|string|vendor|Kingmax & Sons)",
      L"AddValue(node:3|string|serial|AA0011223344)",
      L"AddValue(node:4|string|serial|AA0011223344)",
      L"AddValue(node:3|string|interface_type|USB)",
      L"AddValue(node:4|string|interface_type|USB)",
      L"AddValue(node:3|uint|capacity|16008609792)",
      L"AddValue(node:4|uint|capacity|16008609792)",
      L"AddValue(node:3|uint|sectors|31266816)",
      L"AddValue(node:4|uint|sectors|31266816)",
      L"AddValue(node:1|uint|cleaned_sectors|62533632)",
      L"AddValue(node:3|uint|blocksize|512)",
      L"AddValue(node:4|uint|blocksize|512)",
      L"AddValue(node:1|uint|erasure_id|1)",
      L"AddValue(node:1|string|state|Successful)",
      L"AddValue(node:1|string|elapsed_time|01:02:03)",
      L"AddValue(node:1|string|start_time|2024-05-01T14:05:00+0200)",
      L"AddValue(node:1|string|end_time|2024-05-01T15:07:03+0200)",
      L"AddValue(node:1|string|timestamp|2024-05-01T15:07:03+0200)",
      L"GetStandardName(100)",
      L"AddValue(node:1|string|erasure_standard_name|Standard 100)",
      L"AddValue(node:1|string|result_code|200)",
      L"AddValue(node:1|string|result_text|Erased)",
      L"AddValue(node:1|uint|rounds_requested|2)",
      L"AddValue(node:1|uint|rounds_completed|2)",
      L"AddValue(node:1|uint|read_back_sectors|62533632)",
      L"AddValue(node:1|string|verification|matched)",
      L"AddValue(node:1|string|format|not requested)",
      L"AddValue(node:3|string|capacity_text|14.91 GB)",
      L"AddValue(node:4|string|capacity_text|14.91 GB)",
      L"AddValue(node:1|string|sanitization_category|Clear)",
      L"AddValue(node:1|string|sanitization_technique|Overwrite)",
      L"AddValue(node:1|uint|duration_seconds|3723)",
      L"GetSection(operating_system)",
      L"AddValue(node:6|string|computer_name|" + reports::ComputerNameText() + L")",
      L"AddValue(node:6|string|user_name|" + reports::UserNameText() + L")",
      L"AddValue(node:6|string|version|" + reports::OsVersionText() + L")",
      L"MakeFileName(" + Main() + L"|xml)",
      L"SaveTo(" + Main() + L")",
      L"Deliver(it@example.com|Perimo|" + Main() + L")",
  };
  // Must be an ASSERT: the loop below indexes the recorded calls by the expected list's length and
  // would read past the end of a shorter recording.
  ASSERT_EQ(expected.size(), fake_.calls.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], fake_.calls[i]) << i;
  // The expected list is built with these same functions, so two empty texts would match each
  // other unnoticed. These two checks rule that out.
  EXPECT_FALSE(reports::ComputerNameText().empty());
  EXPECT_FALSE(reports::UserNameText().empty());
  EXPECT_FALSE(TextReportWritten()) << "the component form writes no XML of its own";
  // A save accepted at the first try must not wait at all.
  EXPECT_EQ(0, clock_.sleptMilliseconds());
}

// The parties that fields or well-known values name go on the root after the drive report's values;
// nothing that is not known is sent.
TEST_F(ComponentFormTest, TheCertificatesPartiesAfterTheDriveReport) {
  SetMachineString(report_test::kReportProductKey, L"business_name", L"Acme & Co");
  reports::ReportSubject subject = report_test::FixtureSubject();
  // The subject shares its field list as const, so the test copies the fields, extends the copy
  // and puts a new list in place. The value is appended as well, because a field and its text
  // belong together by index.
  std::vector<reports::ExtraField> fields = subject.extraFields->fields();
  fields.push_back({L"ExtraAsset", L"Asset number"});
  subject.extraFields = std::make_shared<const reports::ExtraFieldList>(std::move(fields));
  subject.extraFieldValues.push_back(L"INV-0042");
  ASSERT_EQ(1, RunJob(subject));
  const auto calls = fake_.calls;
  // Returns the end iterator for a call that was not made, which is why the asset call is asserted
  // before the steps back from it.
  const auto at = [&calls](const std::wstring& call) { return std::find(calls.begin(), calls.end(), call); };
  const auto asset = at(L"AddValue(node:1|string|asset_number|INV-0042)");
  ASSERT_NE(calls.end(), asset);
  EXPECT_EQ(asset - 1, at(L"AddValue(node:1|string|organisation|Acme & Co)"));
  EXPECT_EQ(asset - 2, at(L"AddValue(node:1|uint|duration_seconds|3723)")) << "right after the drive report";
  // Neither a field nor a registry value names a customer or a location here. The bars around each
  // word match the name part of a call, so the same word inside a value would not count.
  EXPECT_EQ(calls.end(), std::find_if(calls.begin(), calls.end(), [](const std::wstring& call) {
              return call.find(L"|customer|") != std::wstring::npos || call.find(L"|location|") != std::wstring::npos;
            }));
}

TEST_F(ComponentFormTest, AFoundDisksNodeIsUsedAsItIs) {
  fake_.findNodeAnswer = L"node:77";
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject()));
  EXPECT_TRUE(fake_.CallsOf(L"CreateNode").empty());
  // Without CreateNode one number fewer is handed out, so the target becomes node 2 instead of 3,
  // and the disk goes under the node that was found.
  EXPECT_EQ(std::vector<std::wstring>(
                {L"AddChild(node:1|target)", L"AddChild(node:77|disk)", L"AddChild(node:2|device_identification)"}),
            fake_.CallsOf(L"AddChild"));
}

TEST_F(ComponentFormTest, AnEmptySerialAndAnUnnumberedSectorCount) {
  reports::ReportSubject subject = report_test::FixtureSubject();
  subject.drive.serialNumber.clear();
  subject.drive.sectorCountText = L"unknown";
  ASSERT_EQ(1, RunJob(subject));
  const auto values = fake_.CallsOf(L"AddValue");
  // An empty serial is still sent, once for the target and once for the disk, instead of being
  // left out.
  EXPECT_EQ(2, std::count(values.begin(), values.end(), L"AddValue(node:3|string|serial|)") +
                   std::count(values.begin(), values.end(), L"AddValue(node:4|string|serial|)"));
  // A sector count that is no number is reported as 0, and so the sectors cleaned, which are
  // derived from it, are 0 too.
  EXPECT_EQ(1, std::count(values.begin(), values.end(), L"AddValue(node:1|uint|cleaned_sectors|0)"));
  EXPECT_EQ(1, std::count(values.begin(), values.end(), L"AddValue(node:3|uint|sectors|0)"));
}

TEST_F(ComponentFormTest, ARefusedSaveIsTriedAgainHalfASecondLater) {
  // One answer for each SaveTo: three refusals, then success.
  fake_.saveAnswers = {0, 0, 0, 1};
  std::wstring saved;
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), &saved));
  // The file name is asked for again before each try, not just once for the job.
  EXPECT_EQ(4u, fake_.CallsOf(L"MakeFileName").size());
  EXPECT_EQ(4u, fake_.CallsOf(L"SaveTo").size());
  // Three pauses of 500 ms, one after each refusal.
  EXPECT_EQ(1500, clock_.sleptMilliseconds());
  ASSERT_EQ(1u, fake_.CallsOf(L"Deliver").size());
  EXPECT_EQ(Main(), saved);
  EXPECT_EQ(std::vector<std::wstring>({L"2024-05-01-1405.xml"}), report_test::FilesIn(folder_, L".xml"))
      << "no name reserved for a refused save is left behind";
}

// Ten refusals would leave no report: the text form writes it, and the component still mails it.
TEST_F(ComponentFormTest, TenRefusedSavesLeaveTheReportToTheTextForm) {
  fake_.saveAnswers = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::wstring saved;
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), &saved));
  EXPECT_EQ(10u, fake_.CallsOf(L"SaveTo").size());
  // Nine pauses of 500 ms between ten tries; after the last refusal there is nothing left to wait
  // for.
  EXPECT_EQ(4500, clock_.sleptMilliseconds());
  EXPECT_EQ(Main(), saved);
  // This element belongs to the text form's XML, so the file under the usual name is the one that
  // form wrote.
  EXPECT_NE(std::string::npos, report_test::ReadBytes(saved).find("<cleaninfo method=\"NIST 800-88 Clear\""));
  EXPECT_TRUE(TextReportWritten());
  EXPECT_EQ(std::vector<std::wstring>({L"Deliver(it@example.com|Perimo|" + Main() + L")"}), fake_.CallsOf(L"Deliver"));
}

// Whichever call fails, the erasure's report is written (as text), and no later call is made.
TEST_F(ComponentFormTest, AFailingCallHandsTheReportToTheTextForm) {
  // Deliver is not in this list because it comes after the save, when a report already exists; the
  // next test covers it.
  for (const wchar_t* operation :
       {L"Initialize", L"SetValue", L"SetFieldValue", L"GetRootNode", L"FindNode", L"AddChild", L"AddValue",
        L"GetStandardName", L"GetSection", L"MakeFileName", L"SaveTo"}) {
    SCOPED_TRACE(report_test::Narrow(operation));
    // Each operation gets a folder of its own. In a shared one, the all.xml left by the previous
    // round would satisfy the check at the end of the loop. The setting has to follow the member,
    // since the report reads its folder from the registry.
    folder_ = report_test::FreshTestFolder(std::wstring(L"component-fake\\failing-") + operation);
    SetMachineString(kSettingsKey, L"LogPath", folder_);
    fake_.calls.clear();
    fake_.failOn = operation;
    fake_.failWith = DISP_E_EXCEPTION;
    std::wstring saved;
    ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), &saved));
    // The fake empties this once it has failed the named call, so a name still standing here would
    // mean that the call was never reached.
    EXPECT_TRUE(fake_.failOn.empty()) << "the call was made";
    // The last recorded call must begin with the operation's name. This also means no delivery,
    // unlike after ten refused saves, where the component answers normally and still mails the
    // text report.
    EXPECT_EQ(0u, fake_.calls.back().find(operation)) << "nothing after the failing call";
    EXPECT_NE(std::string::npos,
              report_test::ReadBytes(saved).find("<item name=\"serial\" source=\"hw\">AA0011223344"));
    EXPECT_TRUE(TextReportWritten());
  }
}

TEST_F(ComponentFormTest, AFailedDeliveryKeepsTheSavedReport) {
  // The file is already in place when delivery fails, so the job still counts as saved and the
  // text form must not write a second report.
  fake_.failOn = L"Deliver";
  std::wstring saved;
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), &saved));
  EXPECT_EQ(Main(), saved);
  EXPECT_FALSE(TextReportWritten()) << "saved once, by the component";
}

TEST_F(ComponentFormTest, NoMachineDataWithRemoveOperationInfoInLog) {
  SetMachineDword(kSettingsKey, L"RemoveOperationInfoInLog", 1);
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject()));
  EXPECT_TRUE(fake_.CallsOf(L"GetSection").empty());
  // Searches the arguments of every call, not just those of the section, so the names cannot slip
  // in through another value.
  for (const std::wstring& call : fake_.calls) {
    EXPECT_EQ(std::wstring::npos, call.find(reports::ComputerNameText())) << report_test::Narrow(call);
    EXPECT_EQ(std::wstring::npos, call.find(reports::UserNameText())) << report_test::Narrow(call);
  }
  SetMachineDword(kSettingsKey, L"RemoveOperationInfoInLog", 2);  // only 1 switches it on
  fake_.calls.clear();
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject()));
  EXPECT_EQ(1u, fake_.CallsOf(L"GetSection").size());
}

TEST_F(ComponentFormTest, MailAddressOnlyFromAnExtraField) {
  reports::ReportSubject subject = report_test::FixtureSubject();
  std::vector<reports::ExtraField> fields = subject.extraFields->fields();
  // The title alone does not make a field the mail address; the Extra key is needed too.
  fields[2].key = L"InfoMail";  // the same title on an "Info" field
  subject.extraFields = std::make_shared<const reports::ExtraFieldList>(fields);
  ASSERT_EQ(1, RunJob(subject));
  ASSERT_EQ(1u, fake_.CallsOf(L"Deliver").size());
  // Deliver is still called, with an empty address. Only the start is compared, as the path of the
  // report follows.
  EXPECT_EQ(0u, fake_.CallsOf(L"Deliver")[0].find(L"Deliver(|Perimo|"));
  // An Info field is sent as a single value under its lower-case key, whereas an Extra field gets
  // a node of its own with title and value.
  EXPECT_NE(fake_.calls.end(),
            std::find(fake_.calls.begin(), fake_.calls.end(), L"SetFieldValue(fields|infomail|it@example.com)"));
}

TEST_F(ComponentFormTest, ThePdfTwinIsWhatGetsDelivered) {
  // The fake now leaves a PDF of the same base name beside the XML, and that path is the one
  // delivered.
  fake_.writePdfTwin = true;
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject()));
  EXPECT_EQ(std::vector<std::wstring>({L"Deliver(it@example.com|Perimo|" + folder_ + L"2024-05-01-1405.pdf)"}),
            fake_.CallsOf(L"Deliver"));
}

// Whatever name the component proposes, the report is saved in the report folder.
TEST_F(ComponentFormTest, NamesOfTheComponentOutsideTheFolderAreNotFollowed) {
  // A climb out of the folder, an absolute path, a relative one and no name at all. The first
  // begins with the report folder's own path, so comparing beginnings would not be enough to catch
  // it.
  for (const std::wstring& outside : {folder_ + L"..\\escaped.xml", std::wstring(L"C:\\windows\\temp\\x.xml"),
                                      std::wstring(L"relative.xml"), std::wstring()}) {
    fake_.calls.clear();
    // Captures the loop variable by reference, which holds only within this round; each round, and
    // the code after the loop, sets a new function before the next job.
    fake_.fileNameFor = [&](const std::wstring&) { return outside; };
    std::wstring saved;
    ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), &saved));
    EXPECT_EQ(folder_, reports::FolderOfPath(saved)) << report_test::Narrow(outside);
    // The path returned to the caller must be the one the component was told to save to.
    EXPECT_EQ(L"SaveTo(" + saved + L")", fake_.CallsOf(L"SaveTo").at(0));
  }
  // One inside the folder is taken as the component gives it.
  fake_.fileNameFor = [&](const std::wstring&) { return folder_ + L"component name.xml"; };
  std::wstring saved;
  ASSERT_EQ(1, RunJob(report_test::FixtureSubject(), &saved));
  EXPECT_EQ(folder_ + L"component name.xml", saved);
}

// Two jobs started in the same minute propose the same name; the second to save gets the next one.
TEST_F(ComponentFormTest, AReportIsNotSavedOverAnother) {
  std::unique_ptr<reports::ErasureReport> first =
      reports::ErasureReport::Create(report_test::FixtureSubject(), fake_.Factory());
  std::unique_ptr<reports::ErasureReport> second =
      reports::ErasureReport::Create(report_test::FixtureSubject(), fake_.Factory());
  // Both reports exist before either is saved and the clock stands still between them, so neither
  // can see the other's file yet.
  EXPECT_EQ(first->ReportPath(), second->ReportPath());
  first->WriteDriveReport(report_test::Succeeded());
  second->WriteDriveReport(report_test::Succeeded());
  std::wstring firstPath, secondPath;
  // The report created second is saved first and keeps the plain name. The order of saving
  // decides, not the order of creation, and the later one gets "(1)" before the extension.
  ASSERT_EQ(1, second->Save(&secondPath));
  ASSERT_EQ(1, first->Save(&firstPath));
  EXPECT_EQ(Main(), secondPath);
  EXPECT_EQ(folder_ + L"2024-05-01-1405(1).xml", firstPath);
}

}  // namespace
