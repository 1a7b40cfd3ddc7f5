// A record is one physical stick: a survey finds a record by device number and identity, and a
// different stick under a number a listed one had gets a record of its own.
#include "discovery/survey_application.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace discovery {
namespace {

IdentifiedDisk Surveyed(DWORD number, const std::wstring& serial, ULONGLONG size = 8'004'304'896) {
  IdentifiedDisk disk;
  disk.deviceNumber = number;
  disk.devicePath = L"\\\\?\\usbstor#disk&ven_generic#" + serial + L"&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
  disk.serialNumber = serial;
  disk.sizeBytes = size;
  disk.sizeText = L"7.45 GB";
  return disk;
}

TEST(SameStickTest, EveryKnownValueMustAgree) {
  DriveIdentity known;
  known.devicePath = Surveyed(2, L"AAA111").devicePath;
  known.serialNumber = L"AAA111";
  known.sizeBytes = 8'004'304'896;
  struct Case {
    const char* what;
    IdentifiedDisk disk;
    bool same;
  };
  IdentifiedDisk upperPath = Surveyed(2, L"AAA111");
  for (wchar_t& c : upperPath.devicePath) c = static_cast<wchar_t>(towupper(c));
  IdentifiedDisk otherSize = Surveyed(2, L"AAA111", 4'000'000'000);
  IdentifiedDisk unreadSerial = Surveyed(2, L"AAA111");
  unreadSerial.serialNumber.reset();
  IdentifiedDisk unreadSize = Surveyed(2, L"AAA111", 0);
  IdentifiedDisk otherSerialSamePath = Surveyed(2, L"AAA111");
  otherSerialSamePath.serialNumber = L"BBB222";
  const Case cases[] = {
      {"the same stick", Surveyed(2, L"AAA111"), true},
      {"paths differ only in case", upperPath, true},
      {"another stick", Surveyed(2, L"BBB222"), false},
      {"other media in the same reader", otherSize, false},
      {"another serial behind the same path", otherSerialSamePath, false},
      {"the serial could not be read this time", unreadSerial, true},
      {"the length could not be read this time", unreadSize, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.same, IsSameStick(known, c.disk)) << c.what;
}

class SurveyApplicationTest : public ::testing::Test {
 protected:
  SurveyOutcome apply(const IdentifiedDisk& disk) {
    DiskSurvey survey;
    survey.disks.push_back(disk);
    return ApplySurvey(table, survey);
  }
  DriveTable table;
};

TEST_F(SurveyApplicationTest, AnotherStickUnderAReusedNumberGetsAFreshRecord) {
  apply(Surveyed(1, L"FIRST01"));
  ASSERT_EQ(1u, apply(Surveyed(2, L"OLD0002")).insertedRows.size());
  DriveRecordPtr old = table.findByDeviceNumber(2);
  old->state = DriveState::Done;
  old->status = ErasureStatus::Erased;
  old->erased = 1;

  // The same stick again: its record, with its erasure, and no row change.
  SurveyOutcome again = apply(Surveyed(2, L"OLD0002"));
  EXPECT_TRUE(again.removedRows.empty());
  EXPECT_TRUE(again.insertedRows.empty());
  EXPECT_EQ(old, table.findByDeviceNumber(2));

  DiskSurvey survey;
  survey.disks = {Surveyed(1, L"FIRST01"), Surveyed(2, L"NEW0002")};
  const SurveyOutcome outcome = ApplySurvey(table, survey);
  EXPECT_EQ(std::vector<std::int32_t>{1}, outcome.removedRows);
  EXPECT_EQ(std::vector<std::int32_t>{1}, outcome.insertedRows);
  EXPECT_FALSE(outcome.deferredDisk);
  ASSERT_EQ(2, table.count());
  DriveRecordPtr fresh = table.findByDeviceNumber(2);
  ASSERT_NE(old, fresh);
  EXPECT_EQ(L"NEW0002", fresh->identity.serialNumber);
  EXPECT_EQ(Surveyed(2, L"NEW0002").devicePath, fresh->identity.devicePath);
  EXPECT_EQ(DriveState::Idle, fresh->state.load());
  EXPECT_EQ(ErasureStatus::None, fresh->status);
  EXPECT_EQ(0, fresh->erased);
  EXPECT_EQ(-1, table.rowOf(old.get())) << "the old record is unlinked";
}

// A stick new to the list ahead of a replaced one: every old row goes before any new one comes, so the
// list, deleting and then inserting at the rows given, shows the table.
TEST_F(SurveyApplicationTest, ReplacedRecordsGoBeforeAnyNewOneIsLinked) {
  apply(Surveyed(2, L"OLD0002"));
  apply(Surveyed(5, L"KEPT0005"));
  DiskSurvey survey;
  survey.disks = {Surveyed(1, L"NEW0001"), Surveyed(2, L"NEW0002"), Surveyed(5, L"KEPT0005")};
  const SurveyOutcome outcome = ApplySurvey(table, survey);
  EXPECT_EQ(std::vector<std::int32_t>{0}, outcome.removedRows);
  EXPECT_EQ((std::vector<std::int32_t>{0, 1}), outcome.insertedRows);
  // The list's rows, as the window changes them: serials by row.
  std::vector<std::wstring> rows = {L"OLD0002", L"KEPT0005"};
  for (std::int32_t row : outcome.removedRows) rows.erase(rows.begin() + row);
  for (std::size_t i = 0; i < outcome.insertedRows.size(); ++i)
    rows.insert(rows.begin() + outcome.insertedRows[i], outcome.insertedRecords[i]->identity.serialNumber);
  EXPECT_EQ((std::vector<std::wstring>{L"NEW0001", L"NEW0002", L"KEPT0005"}), rows);
  for (std::int32_t row = 0; row < table.count(); ++row)
    EXPECT_EQ(rows[static_cast<std::size_t>(row)], table.findByRow(row)->identity.serialNumber);
}

TEST_F(SurveyApplicationTest, AStickWaitsWhileTheRecordOfItsNumberIsStillBeingErased) {
  apply(Surveyed(3, L"OLD0003"));
  DriveRecordPtr old = table.findByDeviceNumber(3);
  for (DriveState running : {DriveState::Busy, DriveState::Lost}) {
    old->state = running;
    const SurveyOutcome outcome = apply(Surveyed(3, L"NEW0003"));
    EXPECT_TRUE(outcome.deferredDisk);
    EXPECT_TRUE(outcome.insertedRows.empty());
    EXPECT_TRUE(outcome.removedRows.empty());
    ASSERT_EQ(1, table.count());
    EXPECT_EQ(old, table.findByDeviceNumber(3)) << "the engine's progress still finds the erased stick";
    EXPECT_EQ(1, old->stale) << "purged once its erasure ends";
  }
  old->state = DriveState::Done;
  EXPECT_EQ(1u, table.purgeStale().size());
  const SurveyOutcome outcome = apply(Surveyed(3, L"NEW0003"));
  EXPECT_FALSE(outcome.deferredDisk);
  ASSERT_EQ(1, table.count());
  EXPECT_EQ(L"NEW0003", table.findByDeviceNumber(3)->identity.serialNumber);
}

}  // namespace
}  // namespace discovery
