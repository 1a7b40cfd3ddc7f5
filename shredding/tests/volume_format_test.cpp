// The format step on its own, on a simulated machine: the partition table it writes, the file system by
// size, the volume found by its extents (with or without a letter, a moment after its partition), and
// the outcome of each format kept apart from the next one's.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <vector>

#include "shredding/partition_table.h"
#include "shredding/shred_results.h"
#include "shredding/volume_format.h"
#include "worker_fixture.h"

namespace shredding_tests {
namespace {

constexpr ULONGLONG kGiB = 1024ull * 1024 * 1024;

// The file system goes by the size of the partition, which is the disk less its first MiB. A disk
// of 2 GiB + 1 MiB therefore still gets FAT, one sector more makes it FAT32, and FAT32 ends in the
// same way at a 32 GiB partition.
TEST(PartitionPlanTest, OnePartitionFromOneMebibyteWithTheFileSystemItsSizeCallsFor) {
  struct Case {
    ULONGLONG diskBytes;
    const wchar_t* fileSystem;
    BYTE type;
  };
  const Case cases[] = {
      {64 * kMiB, L"FAT", PARTITION_HUGE},
      {2 * kGiB + kMiB, L"FAT", PARTITION_HUGE},  // a volume of exactly 2 GiB
      {2 * kGiB + kMiB + 512, L"FAT32", PARTITION_FAT32_XINT13},
      {8'004'304'896, L"FAT32", PARTITION_FAT32_XINT13},
      {32 * kGiB + kMiB, L"FAT32", PARTITION_FAT32_XINT13},
      {32 * kGiB + 2 * kMiB, L"exFAT", PARTITION_IFS},
      {64'023'257'088, L"exFAT", PARTITION_IFS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diskBytes);
    std::optional<shredding::PartitionPlan> plan = shredding::PlanSinglePartition(c.diskBytes, 512);
    ASSERT_TRUE(plan);
    EXPECT_EQ(1024 * 1024, plan->offset);
    // The disk is rounded down to whole sectors before the first MiB is taken off: 64 MiB gives a
    // partition of 63 MiB.
    EXPECT_EQ(static_cast<LONGLONG>(c.diskBytes / 512 * 512) - 1024 * 1024, plan->length);
    EXPECT_EQ(c.fileSystem, plan->fileSystem);
    EXPECT_EQ(c.type, plan->partitionType);
  }
  // One sector short of 2 MiB leaves less than 1 MiB behind the offset, and the plan comes back
  // empty.
  EXPECT_FALSE(shredding::PlanSinglePartition(2 * kMiB - 512, 512)) << "no room for a partition";
  // With 4096-byte sectors the odd 100 bytes are dropped: 1 MiB plus three sectors remain,
  // 1,060,864 bytes.
  std::optional<shredding::PartitionPlan> bigSectors = shredding::PlanSinglePartition(2 * kMiB + 4096 * 3 + 100, 4096);
  ASSERT_TRUE(bigSectors);
  EXPECT_EQ(static_cast<LONGLONG>(kMiB + 4096 * 3), bigSectors->length) << "whole sectors";
}

class VolumeFormatTest : public WorkerFixture, public ::testing::Test {
 protected:
  // The disk's partition table as Windows gives it back.
  std::vector<BYTE> Layout(DWORD deviceNumber) {
    const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(deviceNumber);
    // Opens the disk on the simulated machine, not on the computer that runs the test; the handle
    // is closed when the function returns.
    platform::DeviceHandle disk(
        machine, machine.CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
    // Room for the header and the four entries of an MBR layout; it is cut to the bytes actually
    // returned before it goes back.
    std::vector<BYTE> layout(4096, 0);
    DWORD returned = 0;
    EXPECT_TRUE(machine.DeviceIoControl(disk.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layout.data(),
                                        static_cast<DWORD>(layout.size()), &returned));
    layout.resize(returned);
    return layout;
  }

  shredding::ErasedDiskFormat RequestFor(DWORD deviceNumber, ULONGLONG bytes) {
    shredding::ErasedDiskFormat request;
    request.deviceNumber = deviceNumber;
    request.diskBytes = bytes;
    request.progress = sink.Sink();
    return request;
  }

  // Tells how long the code under test has slept. The total keeps growing during a test, so a test
  // with several cases has to compare differences.
  testing_support::FakeClock clock;
};

// With no drive letter to go by, the new volume must be found through its place on the disk and
// formatted under its volume name.
TEST_F(VolumeFormatTest, AStickWithoutLetterGetsItsNewVolumeFormattedByName) {
  struct Case {
    LONGLONG length;
    const wchar_t* fileSystem;
    BYTE type;
  };
  const Case cases[] = {{8'004'304'896, L"FAT32", PARTITION_FAT32_XINT13}, {64'023'257'088, L"exFAT", PARTITION_IFS}};
  DWORD number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    simulated::Disk stick = simulated::UsbStick(number, "NOLETTER" + std::to_string(number), c.length, L'E');
    stick.volumes.clear();  // an erased stick, which never had a letter here
    stick.lettersForNewVolumes = false;
    // The volume stays out of the first three scans, so a format step that looked only once would
    // find nothing.
    stick.newVolumeHiddenScans = 3;  // mounted only a moment after its partition
    const int id = machine.Plug(stick);
    const std::int64_t sleptBefore = clock.sleptMilliseconds();

    const shredding::ErasedDiskFormatResult result =
        shredding::FormatErasedDisk(machine, formatter, RequestFor(number, static_cast<ULONGLONG>(c.length)));
    EXPECT_TRUE(result.formatted);
    EXPECT_EQ(c.fileSystem, result.fileSystem);
    // Three scans in vain with a wait of at least 250 ms after each make 750 ms.
    EXPECT_GE(clock.sleptMilliseconds() - sleptBefore, 3 * 250) << "waited for the volume";

    std::optional<simulated::Disk> disk = machine.DiskState(id);
    ASSERT_EQ(1u, disk->volumes.size());
    EXPECT_EQ(0, disk->volumes.front().letter);
    // The volume's name comes without the closing backslash, while the root handed to the
    // formatter needs it.
    EXPECT_EQ(disk->volumes.front().name + L"\\", result.volumeRoot);
    EXPECT_EQ(result.volumeRoot, formatter.Formats().back().root);
    EXPECT_EQ(c.fileSystem, formatter.Formats().back().fileSystem);
    EXPECT_EQ(L"Shredded", disk->volumes.front().label.value_or(L""));

    const std::vector<BYTE> bytes = Layout(number);
    const auto* layout = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(bytes.data());
    EXPECT_EQ(PARTITION_STYLE_MBR, static_cast<int>(layout->PartitionStyle));
    // Must hold before the entries are read: the structure declares a single entry, and the others
    // lie behind it in the buffer.
    ASSERT_EQ(4u, layout->PartitionCount);
    EXPECT_NE(0u, layout->Mbr.Signature);
    EXPECT_EQ(1024 * 1024, layout->PartitionEntry[0].StartingOffset.QuadPart);
    // For the smaller stick: 8,004,304,896 bytes are already whole sectors, less 1,048,576 leaves
    // 8,003,256,320.
    EXPECT_EQ(c.length / 512 * 512 - 1024 * 1024, layout->PartitionEntry[0].PartitionLength.QuadPart);
    EXPECT_EQ(c.type, layout->PartitionEntry[0].Mbr.PartitionType);
    for (int unused = 1; unused < 4; ++unused)
      EXPECT_EQ(PARTITION_ENTRY_UNUSED, layout->PartitionEntry[unused].Mbr.PartitionType);
    ++number;
  }
  EXPECT_EQ(0u, machine.OpenHandleCount());
}

TEST_F(VolumeFormatTest, NoVolumeNoFormatAndTheWaitIsBounded) {
  simulated::Disk stick = simulated::UsbStick(2, "NEVERMOUNT", 8'004'304'896, L'E');
  // More scans than the wait can ever reach, so only its own limit can end it.
  stick.newVolumeHiddenScans = 1'000'000;
  machine.Plug(stick);
  const shredding::ErasedDiskFormatResult result =
      shredding::FormatErasedDisk(machine, formatter, RequestFor(2, 8'004'304'896));
  EXPECT_FALSE(result.formatted);
  EXPECT_TRUE(result.volumeRoot.empty());
  // Without a volume the formatter must not be called at all, not even with an empty root.
  EXPECT_TRUE(formatter.Formats().empty());
  EXPECT_LE(clock.sleptMilliseconds(), 20'000);
}

TEST_F(VolumeFormatTest, AFailedFormatIsNotCarriedIntoTheNextOne) {
  machine.Plug(simulated::UsbStick(2, "FIRST0001", 8'004'304'896, L'E'));
  machine.Plug(simulated::UsbStick(3, "SECOND001", 8'004'304'896, L'F'));
  // Queued for one format only; the second call below finds nothing queued and succeeds.
  formatter.QueueOutcome(simulated::FormatOutcome::Fails);
  // Calls the single-volume step directly. The root picks the volume, and the number only says
  // under which disk the progress is reported.
  EXPECT_FALSE(shredding::FormatVolume(formatter, L"E:\\", L"FAT32", L"Shredded", 2, sink.Sink()));
  EXPECT_TRUE(shredding::FormatVolume(formatter, L"F:\\", L"FAT32", L"Shredded", 3, sink.Sink()));
  ASSERT_EQ(1u, formatter.Labels().size()) << "only the good format is labelled";
  EXPECT_EQ(L"F:\\", formatter.Labels().front().root);
  // Each format's percentages went to its own disk.
  EXPECT_EQ((std::vector<int>{300, 325, 350, 375, 399}), sink.StatusCodes(2));
  // Five codes and no extra 300 in front, since the start notice comes from the worker, which does
  // not run here. Both lists are whole, so the failed format reports its percentages too.
  EXPECT_EQ((std::vector<int>{300, 325, 350, 375, 399}), sink.StatusCodes(3));
}

}  // namespace
}  // namespace shredding_tests
