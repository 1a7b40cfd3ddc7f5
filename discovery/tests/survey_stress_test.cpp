// Surveys while sticks come and go on another thread: every disk a survey lists is identified as
// itself (never with another disk's texts), and nothing is left open afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

#include "discovery/disk_survey.h"
#include "platform/simulated_machine/simulated_machine.h"

namespace discovery {
namespace {

constexpr int kSticks = 16;

// Pads the number to four digits, so stick 3 gives "STICK0003", which with its terminator fits the
// 16 characters. The digits start at index 5, and the path check below relies on that.
std::string serialOf(int stick) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "STICK%04d", stick);
  return serial;
}

TEST(SurveyStress, SticksComingAndGoingDuringSurveys) {
  simulated::SimulatedMachine machine;
  machine.Plug(simulated::SystemDisk());
  std::atomic<bool> stop{false};
  std::thread plugger([&] {
    std::mt19937 random(20261220);
    // Zero marks a stick that is not plugged in, so each turn of the loop toggles one random
    // stick.
    int ids[kSticks] = {};
    while (!stop) {
      int stick = static_cast<int>(random() % kSticks);
      if (ids[stick] != 0) {
        machine.Pull(ids[stick]);
        ids[stick] = 0;
      } else {
        // Everything about a stick follows from its index: stick 2 becomes disk 3 with 3 GiB and
        // letter G. The checks below recompute these values from the disk number alone.
        ids[stick] =
            machine.Plug(simulated::UsbStick(static_cast<DWORD>(stick + 1), serialOf(stick),
                                             (stick + 1) * 1024LL * 1024 * 1024, static_cast<wchar_t>(L'E' + stick)));
      }
      std::this_thread::yield();
    }
    // Pulls whatever is still plugged in, because the last survey expects to list no disk.
    for (int id : ids)
      if (id != 0) machine.Pull(id);
  });

  SurveyOptions options{false, {}, L"N/A"};
  int listed = 0;
  for (int pass = 0; pass < 300; ++pass) {
    std::optional<DiskSurvey> survey = SurveyDisks(machine, options);
    ASSERT_TRUE(survey);
    for (const IdentifiedDisk& disk : survey->disks) {
      ASSERT_GE(disk.deviceNumber, 1u);
      ASSERT_LE(disk.deviceNumber, DWORD{kSticks});
      const int stick = static_cast<int>(disk.deviceNumber) - 1;
      const std::string serial = serialOf(stick);
      // Dropping the first five characters leaves the digits, so disk 4 must have "0003" in its
      // path.
      EXPECT_NE(std::wstring::npos, disk.devicePath.find(std::wstring(serial.begin(), serial.end()).substr(5)))
          << "a disk listed with another's path";
      // A missing or empty serial number is accepted, and so is a size of zero below; a value that
      // is present must belong to this stick.
      if (disk.serialNumber && !disk.serialNumber->empty()) {
        EXPECT_EQ(std::wstring(serial.begin(), serial.end()), *disk.serialNumber) << disk.deviceNumber;
      }
      if (disk.sizeBytes != 0) {
        EXPECT_EQ((stick + 1) * 1024ULL * 1024 * 1024, disk.sizeBytes);
      }
      ++listed;
    }
    for (const LetteredVolume& volume : survey->volumes)
      EXPECT_EQ(static_cast<wchar_t>(L'E' + volume.diskNumber - 1), volume.letter);
  }
  stop = true;
  plugger.join();
  // Without a single listed disk the checks in the loop would have passed without testing
  // anything.
  EXPECT_GT(listed, 0);
  std::optional<DiskSurvey> last = SurveyDisks(machine, options);
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->disks.empty());
  EXPECT_EQ(0u, machine.OpenHandleCount());
  EXPECT_EQ(0u, machine.OpenDeviceInfoSetCount());
}

}  // namespace
}  // namespace discovery
