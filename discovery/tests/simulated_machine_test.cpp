// The simulated machine answers as Windows does: the layouts the parsing code reads, the errors for
// short buffers, missing rights and vanished devices, and the size rules of the setup calls. If it
// did not, the discovery tests would test the fake instead of the code.
#include "platform/simulated_machine/simulated_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace simulated {
namespace {

// The tests call the machine the way discovery does and check the result, the returned size and
// the last error together, since callers choose their next step by the error code.
class SimulatedMachineTest : public ::testing::Test {
 protected:
  // Access 0 is the default because it is enough for the descriptor and the device number;
  // partition information needs GENERIC_READ.
  HANDLE open(const std::wstring& path, DWORD access = 0) {
    return machine.CreateFile(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  }
  SimulatedMachine machine;
};

TEST_F(SimulatedMachineTest, DescriptorHasItsTextsAtTheirOffsets) {
  Disk stick = UsbStick(3, "0123ABCD", 8'004'304'896, L'E');
  machine.Plug(stick);
  HANDLE disk = open(stick.interfacePath);
  ASSERT_NE(INVALID_HANDLE_VALUE, disk);
  STORAGE_PROPERTY_QUERY query{StorageDeviceProperty, PropertyStandardQuery, {0}};
  std::vector<BYTE> buffer(1024);
  DWORD returned = 0;
  ASSERT_TRUE(machine.DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(), 1024,
                                      &returned));
  const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
  EXPECT_EQ(sizeof(STORAGE_DEVICE_DESCRIPTOR), descriptor->Version);
  // The buffer is larger than the descriptor, so the whole of it fits and the returned count
  // equals its stated size.
  EXPECT_EQ(descriptor->Size, returned);
  // The byte follows two DWORDs and two single bytes: 4 + 4 + 1 + 1 = 10.
  EXPECT_EQ(1, buffer[10]) << "removable-media byte";
  // Vendor and product come padded with spaces, to 8 and 16 characters. The simulated texts must
  // keep that padding, or the trimming would not be tested.
  EXPECT_STREQ("Generic ", reinterpret_cast<const char*>(buffer.data() + descriptor->VendorIdOffset));
  EXPECT_STREQ("Flash Disk      ", reinterpret_cast<const char*>(buffer.data() + descriptor->ProductIdOffset));
  EXPECT_STREQ("0123ABCD", reinterpret_cast<const char*>(buffer.data() + descriptor->SerialNumberOffset));
  EXPECT_EQ(BusTypeUsb, descriptor->BusType);

  // A short buffer gets the start, and Size says how much there is.
  std::vector<BYTE> small(16);
  ASSERT_TRUE(
      machine.DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, small.data(), 16, &returned));
  EXPECT_EQ(16u, returned);
  EXPECT_EQ(descriptor->Size, reinterpret_cast<const STORAGE_DESCRIPTOR_HEADER*>(small.data())->Size);
  // One byte less than the two 4-byte fields that begin a query, so it is the input that is
  // refused here, not the output buffer.
  EXPECT_FALSE(
      machine.DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, 8 - 1, buffer.data(), 1024, &returned));
  EXPECT_EQ(DWORD{ERROR_BAD_LENGTH}, GetLastError());
  machine.CloseHandle(disk);
}

TEST_F(SimulatedMachineTest, FixedAnswersRefuseShortBuffersAndMissingRights) {
  Disk stick = UsbStick(3, "0123ABCD", 8'004'304'896, L'E');
  machine.Plug(stick);
  HANDLE noRights = open(stick.interfacePath);
  // The size checks use this handle with read access, so that missing rights cannot be the reason
  // for a refusal.
  HANDLE reading = open(stick.interfacePath, GENERIC_READ);
  BYTE buffer[64] = {};
  DWORD returned = 0;
  struct Case {
    DWORD code;
    DWORD size;
  } cases[] = {{IOCTL_STORAGE_GET_DEVICE_NUMBER, sizeof(STORAGE_DEVICE_NUMBER)},
               {IOCTL_DISK_GET_PARTITION_INFO, sizeof(PARTITION_INFORMATION)},
               {IOCTL_DISK_GET_DRIVE_GEOMETRY, sizeof(DISK_GEOMETRY)},
               {IOCTL_SCSI_GET_ADDRESS, sizeof(SCSI_ADDRESS)}};
  for (const Case& c : cases) {
    // One byte too few is refused outright, unlike the descriptor query, which hands out a partial
    // answer.
    EXPECT_FALSE(machine.DeviceIoControl(reading, c.code, nullptr, 0, buffer, c.size - 1, &returned));
    EXPECT_EQ(DWORD{ERROR_INSUFFICIENT_BUFFER}, GetLastError()) << std::hex << c.code;
    EXPECT_TRUE(machine.DeviceIoControl(reading, c.code, nullptr, 0, buffer, sizeof buffer, &returned));
    // The count is the size of the structure, not of the larger buffer.
    EXPECT_EQ(c.size, returned);
  }
  // Partition information needs read access; the device number does not.
  EXPECT_FALSE(
      machine.DeviceIoControl(noRights, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, buffer, sizeof buffer, &returned));
  EXPECT_EQ(DWORD{ERROR_ACCESS_DENIED}, GetLastError());
  // Asserted, because the next line reads the buffer, which would otherwise still hold the answer
  // to an earlier query.
  ASSERT_TRUE(
      machine.DeviceIoControl(noRights, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, buffer, sizeof buffer, &returned));
  EXPECT_EQ(3u, reinterpret_cast<STORAGE_DEVICE_NUMBER*>(buffer)->DeviceNumber);
  machine.CloseHandle(noRights);
  machine.CloseHandle(reading);
}

TEST_F(SimulatedMachineTest, PulledDiskFailsOnItsOpenHandleAndHandlesAreCounted) {
  Disk stick = UsbStick(3, "0123ABCD", 8'004'304'896, L'E');
  int id = machine.Plug(stick);
  HANDLE disk = open(stick.interfacePath);
  EXPECT_EQ(1u, machine.OpenHandleCount());
  // The handle stays open across the removal, like that of a program still working on the disk.
  // That handle and a new open then fail with different errors.
  machine.Pull(id);
  DWORD returned = 0;
  STORAGE_DEVICE_NUMBER number{};
  EXPECT_FALSE(
      machine.DeviceIoControl(disk, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned));
  EXPECT_EQ(DWORD{ERROR_DEV_NOT_EXIST}, GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, open(stick.interfacePath));
  EXPECT_EQ(DWORD{ERROR_FILE_NOT_FOUND}, GetLastError());
  // The handle outlives its disk and must still be closed; only then does the count return to
  // zero.
  EXPECT_TRUE(machine.CloseHandle(disk));
  // A second close of the same handle is an error and must not lower the count again.
  EXPECT_FALSE(machine.CloseHandle(disk));
  EXPECT_EQ(DWORD{ERROR_INVALID_HANDLE}, GetLastError());
  EXPECT_EQ(0u, machine.OpenHandleCount());
}

TEST_F(SimulatedMachineTest, InterfaceDetailFollowsTheSizeRules) {
  Disk stick = UsbStick(3, "0123ABCD", 8'004'304'896, L'E');
  machine.Plug(stick);
  HDEVINFO set = machine.GetClassDevs(&platform::kDiskInterfaceClass, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  ASSERT_TRUE(machine.EnumDeviceInterfaces(set, &platform::kDiskInterfaceClass, 0, &data));
  // One disk is plugged in, so index 1 is past the end. This error is how a loop over the disks
  // learns that it is done.
  EXPECT_FALSE(machine.EnumDeviceInterfaces(set, &platform::kDiskInterfaceClass, 1, &data));
  EXPECT_EQ(DWORD{ERROR_NO_MORE_ITEMS}, GetLastError());

  DWORD required = 0;
  // The first call passes no buffer and only asks for the size; its failure is expected.
  EXPECT_FALSE(machine.GetDeviceInterfaceDetail(set, &data, nullptr, 0, &required, nullptr));
  EXPECT_EQ(DWORD{ERROR_INSUFFICIENT_BUFFER}, GetLastError());
  // In bytes: the part before the path, then each character and the closing NUL at two bytes.
  EXPECT_EQ(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (stick.interfacePath.size() + 1) * 2, required);

  std::vector<BYTE> block(required);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.data());
  // cbSize states the size of the fixed structure, not of the allocated block, and a wrong value
  // fails even though the block is large enough.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) + 2;  // any other size than the fixed part's
  EXPECT_FALSE(machine.GetDeviceInterfaceDetail(set, &data, detail, required, nullptr, nullptr));
  EXPECT_EQ(DWORD{ERROR_INVALID_USER_BUFFER}, GetLastError());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  // Besides the path this fills in the device data that the instance id and parent queries below
  // depend on.
  ASSERT_TRUE(machine.GetDeviceInterfaceDetail(set, &data, detail, required, nullptr, &info));
  EXPECT_EQ(stick.interfacePath, detail->DevicePath);

  wchar_t id[8];
  EXPECT_FALSE(machine.GetDeviceInstanceId(set, &info, id, 8, &required));
  EXPECT_EQ(DWORD{ERROR_INSUFFICIENT_BUFFER}, GetLastError());
  // Here the required size counts characters including the NUL, whereas the interface detail above
  // counts bytes.
  EXPECT_EQ(stick.instanceId.size() + 1, required);

  DEVINST parent = 0;
  wchar_t parentId[MAX_DEVICE_ID_LEN];
  ASSERT_EQ(CR_SUCCESS, machine.GetParentDevNode(&parent, info.DevInst));
  ASSERT_EQ(CR_SUCCESS, machine.GetDevNodeId(parent, parentId, MAX_DEVICE_ID_LEN));
  // The first ancestor is the direct parent, so a walk upwards meets the ids in the order in which
  // the disk lists them.
  EXPECT_EQ(stick.ancestorIds[0], parentId);
  EXPECT_EQ(1u, machine.OpenDeviceInfoSetCount());
  EXPECT_TRUE(machine.DestroyDeviceInfoList(set));
  EXPECT_EQ(0u, machine.OpenDeviceInfoSetCount());
}

TEST_F(SimulatedMachineTest, SpannedVolumeListsItsExtentsAfterMoreData) {
  Volume spanned;
  spanned.letter = L'S';
  spanned.driveType = DRIVE_FIXED;
  spanned.spannedDisks = {1, 2};
  machine.AddVolume(spanned);
  HANDLE volume = open(L"\\\\.\\S:");
  // The structure has room for one extent and the volume lies on two disks, so the first call has
  // to fail.
  std::vector<BYTE> buffer(sizeof(VOLUME_DISK_EXTENTS));
  DWORD returned = 0;
  EXPECT_FALSE(machine.DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                                       static_cast<DWORD>(buffer.size()), &returned));
  EXPECT_EQ(DWORD{ERROR_MORE_DATA}, GetLastError());
  // The count is filled in although the call failed; a caller needs it to size the second buffer.
  EXPECT_EQ(2u, reinterpret_cast<VOLUME_DISK_EXTENTS*>(buffer.data())->NumberOfDiskExtents);
  // Measured from the start of the array, because the structure's own size already includes one
  // extent.
  buffer.resize(offsetof(VOLUME_DISK_EXTENTS, Extents) + 2 * sizeof(DISK_EXTENT));
  ASSERT_TRUE(machine.DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &returned));
  EXPECT_EQ(2u, reinterpret_cast<VOLUME_DISK_EXTENTS*>(buffer.data())->Extents[1].DiskNumber);
  STORAGE_DEVICE_NUMBER number{};
  // A volume on several disks has no single device number, so the extents are the way to its
  // disks.
  EXPECT_FALSE(
      machine.DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned));
  machine.CloseHandle(volume);
}

}  // namespace
}  // namespace simulated
