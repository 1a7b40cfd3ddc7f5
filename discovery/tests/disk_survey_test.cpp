// A discovery look at a simulated machine: which disks are listed, what identifies them, the volumes
// that belong to them, and how each failing query shows.
#include "discovery/disk_survey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "discovery/protected_disks.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "testing/scoped_registry.h"

namespace discovery {
namespace {

using simulated::Disk;
using simulated::DiskQuery;
using simulated::UsbStick;

// This is 15,633,408 sectors of 512 bytes, or 7.4546 times 2^30, which is why the tests below
// expect "7.45 GB" and "15633408".
constexpr LONGLONG kEightGB = 8'004'304'896;

// A second internal disk (not the system disk): SATA, no removable media, no removal expected.
Disk dataDisk(DWORD deviceNumber) {
  // The copy starts as the system disk, so whatever must be unique on one machine is replaced:
  // number, instance id, interface path and letter. The first volume is changed in place, which
  // requires the system disk to have at least one.
  Disk disk = simulated::SystemDisk();
  disk.deviceNumber = deviceNumber;
  disk.instanceId = L"SCSI\\DISK&VEN_ATA&PROD_DATA\\4&1A2B3C4D&0&010000";
  disk.interfacePath = L"\\\\?\\scsi#disk&ven_ata&prod_data#4&1a2b3c4d&0&010000#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
  disk.volumes[0].letter = L'D';
  disk.volumes[0].label = L"Data";
  return disk;
}

// A test plugs disks into the machine, arranges failures, and surveys through look() or
// SurveyDisks. The destructor then checks that the survey closed what it opened, on failure paths
// too. It sees only the fixture's own machine, not one that a test declares locally.
class SurveyTest : public ::testing::Test {
 protected:
  // With the system disk present from the start, a test that compares the whole list also shows
  // that this disk stays out of it.
  SurveyTest() { machine.Plug(simulated::SystemDisk()); }
  ~SurveyTest() override {
    EXPECT_EQ(0u, machine.OpenHandleCount()) << "a query left a handle open";
    EXPECT_EQ(0u, machine.OpenDeviceInfoSetCount());
  }

  DiskSurvey look(bool showFixedDrives = false) {
    // Only this flag is overwritten; whatever else a test put into options, such as its own open
    // function, stays in force. The flag also stays set for later direct calls of SurveyDisks.
    options.showFixedDrives = showFixedDrives;
    std::optional<DiskSurvey> survey = SurveyDisks(machine, options);
    // A gtest ASSERT cannot be used in a function that returns a value, so a missing survey is
    // recorded here and an empty one is returned in its place.
    EXPECT_TRUE(survey);
    return survey.value_or(DiskSurvey{});
  }
  // The order of the survey is kept, so comparing with {3, 4} checks the order as well as the
  // members.
  static std::vector<DWORD> numbersOf(const DiskSurvey& survey) {
    std::vector<DWORD> numbers;
    for (const IdentifiedDisk& disk : survey.disks) numbers.push_back(disk.deviceNumber);
    return numbers;
  }
  // The reference points into the survey, so callers keep the survey in a variable for as long as
  // they use the result.
  static const IdentifiedDisk& disk(const DiskSurvey& survey, DWORD number) {
    for (const IdentifiedDisk& disk : survey.disks)
      if (disk.deviceNumber == number) return disk;
    ADD_FAILURE() << "disk " << number << " not listed";
    // Static, so that the reference is still valid after the failure was recorded and the test can
    // run on.
    static IdentifiedDisk none;
    return none;
  }
  // The volume text and letters the survey gives a disk.
  static std::pair<std::wstring, std::string> volumeTexts(const DiskSurvey& survey, DWORD number) {
    std::pair<std::wstring, std::string> texts;
    for (const LetteredVolume& volume : survey.volumes)
      if (volume.diskNumber == number) AppendVolume(texts.first, texts.second, volume);
    return texts;
  }

  // Declared first, so it is constructed before the machine and destroyed after it.
  testing_support::ScopedRegistry registry;
  simulated::SimulatedMachine machine;
  // Fixed drives are hidden, no open function is given, and the last value is the size text for a
  // disk whose length cannot be read.
  SurveyOptions options{false, {}, L"N/A"};
};

TEST_F(SurveyTest, FlashDiskIsListedWithEverythingThatIdentifiesIt) {
  Disk stick = UsbStick(2, "AA00112233", kEightGB, L'E', L"BACKUP");
  stick.logicalSectorSize = 512;
  machine.Plug(stick);
  DiskSurvey survey = look();
  // Asserted, because the next line takes the first element; the system disk is plugged too but
  // must not appear.
  ASSERT_EQ(std::vector<DWORD>{2}, numbersOf(survey));
  const IdentifiedDisk& listed = survey.disks[0];
  EXPECT_EQ(stick.interfacePath, listed.devicePath);
  EXPECT_EQ(L"Generic Flash Disk", listed.deviceName);
  EXPECT_EQ(L"Generic", listed.vendorId);
  EXPECT_EQ(L"Flash Disk", listed.productId);
  EXPECT_EQ(L"7.45 GB", listed.sizeText);
  EXPECT_EQ(L"7.45", listed.sizeGBText);
  EXPECT_EQ(L"15633408", listed.sectorCountText);
  EXPECT_EQ(ULONGLONG(kEightGB), listed.sizeBytes);
  EXPECT_EQ(512u, listed.geometry.BytesPerSector);
  EXPECT_EQ(RemovableMedia, listed.geometry.MediaType);
  EXPECT_EQ(L"AA00112233", listed.serialNumber);
  EXPECT_EQ(L"USBSTOR", listed.enumeratorName);
  EXPECT_EQ(DWORD{BusTypeUsb}, listed.busType);
  EXPECT_EQ(512u, listed.logicalSectorSize);
  EXPECT_EQ(L"Port4Path0Target0Lun0", listed.deviceIdentification);
  EXPECT_EQ(0xABCD1234u, listed.deviceId);
  EXPECT_EQ(std::make_pair(std::wstring(L"BACKUP (E:)"), std::string("E")), volumeTexts(survey, 2));
}

TEST_F(SurveyTest, OptionalIdentificationStaysEmptyWhenItsQueryFails) {
  Disk stick = UsbStick(2, "AA00112233", kEightGB, L'E');
  // Without a SCSI address the identification text of disk 2 must be empty, not built from zeros.
  stick.scsiAddress.reset();
  stick.logicalSectorSize = 0;
  stick.ancestorIds = {L"USBSTOR\\SOMETHING\\1", L"PCI\\VEN_8086&DEV_A36D\\3&0"};  // no USB device above
  machine.Plug(stick);
  Disk other = UsbStick(3, "BB00112233", kEightGB, L'F');
  int otherId = machine.Plug(other);
  // Disk 3 keeps its usual ancestors and fails at the step to its parent. Together with disk 2,
  // whose ancestors are readable but contain no USB device, this covers two ways of ending with
  // device id 0.
  machine.SetFailure(otherId, DiskQuery::Parent, CR_NO_SUCH_DEVNODE);
  DiskSurvey survey = look();
  for (DWORD number : {2u, 3u}) {
    EXPECT_EQ(0u, disk(survey, number).deviceId) << number;
  }
  EXPECT_EQ(L"", disk(survey, 2).deviceIdentification);
  EXPECT_EQ(0u, disk(survey, 2).logicalSectorSize);
}

// While fixed drives are hidden, a disk needs both removable media and an expected removal; the
// third and fifth cases each lack one of them. The fourth case is the third with the switch on,
// which is enough to list it.
TEST_F(SurveyTest, ListingRule) {
  struct Case {
    const char* what;
    bool removableMedia;
    DWORD removalPolicy;
    bool showFixedDrives;
    bool listed;
  } cases[] = {
      {"flash disk, surprise removal", true, CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL, false, true},
      {"flash disk, orderly removal", true, CM_REMOVAL_POLICY_EXPECT_ORDERLY_REMOVAL, false, true},
      {"USB hard disk", false, CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL, false, false},
      {"USB hard disk, fixed drives shown", false, CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL, true, true},
      {"removable media, no removal expected", true, CM_REMOVAL_POLICY_EXPECT_NO_REMOVAL, false, false},
  };
  for (const Case& c : cases) {
    // Hides the fixture's machine, so each case starts with the system disk alone and can use disk
    // number 1 and letter E again.
    simulated::SimulatedMachine machine;
    machine.Plug(simulated::SystemDisk());
    Disk disk = UsbStick(1, "AA00112233", kEightGB, L'E');
    disk.removableMedia = c.removableMedia;
    disk.removalPolicy = c.removalPolicy;
    machine.Plug(disk);
    SurveyOptions options{c.showFixedDrives, {}, L"N/A"};
    std::optional<DiskSurvey> survey = SurveyDisks(machine, options);
    ASSERT_TRUE(survey);
    // The system disk is never counted, so the size is 1 or 0 depending on the stick alone.
    EXPECT_EQ(c.listed ? 1u : 0u, survey->disks.size()) << c.what;
  }
}

TEST_F(SurveyTest, DisksOfWindowsThePageFileAndTheProgramAreNeverListed) {
  // The test program's own file lies on a stick; a page file on another one.
  wchar_t module[MAX_PATH];
  // More than two characters are required because the next line reads the second one as the colon
  // of a drive letter.
  ASSERT_GT(GetModuleFileNameW(nullptr, module, MAX_PATH), 2u);
  ASSERT_EQ(L':', module[1]) << "the test runs from a lettered drive";
  const wchar_t programLetter = static_cast<wchar_t>(towupper(module[0]));
  // The page file needs a disk other than the program's, or the test could not tell the two
  // reasons for protection apart: P normally, Q when the program runs from P.
  const wchar_t pageFileLetter = programLetter == L'P' ? L'Q' : L'P';
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                           L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management", 0,
                                           nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
  // A REG_MULTI_SZ value ends with an empty string, hence two NULs. Appended as characters they
  // count in size(): 19 characters for the path plus 2 make 21, so 42 bytes are written.
  const std::wstring pageFiles = std::wstring(L"\\??\\") + pageFileLetter + L":\\pagefile.sys" + L'\0' + L'\0';
  RegSetValueExW(key, L"ExistingPageFiles", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(pageFiles.c_str()),
                 static_cast<DWORD>(pageFiles.size() * sizeof(wchar_t)));
  RegCloseKey(key);

  machine.Plug(UsbStick(1, "PROGRAM001", kEightGB, programLetter));
  machine.Plug(UsbStick(2, "PAGEFILE01", kEightGB, pageFileLetter));
  machine.Plug(UsbStick(3, "ERASEME001", kEightGB, L'E'));
  machine.Plug(dataDisk(4));

  // Disk 0 is protected for Windows, 1 for the program and 2 for the page file. Disk 4 is internal
  // but not protected, so only the listing switch decides about it.
  EXPECT_EQ((std::set<DWORD>{0, 1, 2}), ProtectedDiskNumbers(machine));
  EXPECT_EQ(std::vector<DWORD>{3}, numbersOf(look(false)));
  EXPECT_EQ((std::vector<DWORD>{3, 4}), numbersOf(look(true))) << "fixed drives shown, but never the system disk";
}

TEST_F(SurveyTest, SpannedSystemVolumeProtectsEveryDiskItLiesOn) {
  simulated::Volume spanned;
  spanned.letter = L'S';
  spanned.driveType = DRIVE_FIXED;
  // The disk numbers 5, 6 and 7 are not plugged in; the answer comes from the extents of the
  // volume alone.
  spanned.spannedDisks = {5, 6, 7};
  machine.AddVolume(spanned);
  EXPECT_EQ((std::vector<DWORD>{5, 6, 7}), DisksOfVolume(machine, L"\\\\.\\S:"));
  EXPECT_EQ(std::vector<DWORD>{0}, DisksOfVolume(machine, L"\\\\.\\C:"));
  // A letter without a volume gives an empty list, not an error.
  EXPECT_EQ(std::vector<DWORD>{}, DisksOfVolume(machine, L"\\\\.\\X:"));
}

TEST_F(SurveyTest, DiskWhoseDeviceNumberCannotBeReadIsNotListed) {
  int failing = machine.Plug(UsbStick(1, "NONUMBER01", kEightGB, L'E'));
  // The two failures strike at different steps: this disk opens but does not tell its number, the
  // next one cannot be opened at all. Neither stops the survey before it reaches disk 3.
  machine.SetFailure(failing, DiskQuery::DeviceNumber, ERROR_INVALID_FUNCTION);
  int unopenable = machine.Plug(UsbStick(2, "NOOPEN0001", kEightGB, L'F'));
  machine.SetFailure(unopenable, DiskQuery::Open, ERROR_ACCESS_DENIED);
  machine.Plug(UsbStick(3, "GOOD000001", kEightGB, L'G'));
  // Fixed drives are shown, so the listing rule cannot be what keeps the two failing disks out.
  DiskSurvey survey = look(true);
  EXPECT_EQ(std::vector<DWORD>{3}, numbersOf(survey));
  EXPECT_EQ(std::make_pair(std::wstring(L"STICK (G:)"), std::string("G")), volumeTexts(survey, 3));
}

// The length comes from the partition information, read through a handle opened for reading; the
// sector count also needs the sector size from the geometry. A failed geometry query therefore
// empties only the sector text, while an unknown length empties the GB text and the sector text
// and leaves the byte size at 0.
TEST_F(SurveyTest, UnreadableLengthShowsNotAvailable) {
  struct Case {
    DiskQuery query;
    bool lengthUnknown;
    const wchar_t* sizeText;
    const wchar_t* sectorText;
  } cases[] = {
      {DiskQuery::OpenForRead, true, L"N/A", L""},
      {DiskQuery::PartitionInfo, true, L"N/A", L""},
      {DiskQuery::Geometry, false, L"7.45 GB", L""},
  };
  for (const Case& c : cases) {
    simulated::SimulatedMachine machine;
    int id = machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E'));
    machine.SetFailure(id, c.query, c.query == DiskQuery::OpenForRead ? ERROR_ACCESS_DENIED : ERROR_INVALID_FUNCTION);
    std::optional<DiskSurvey> survey = SurveyDisks(machine, options);
    ASSERT_TRUE(survey);
    ASSERT_EQ(1u, survey->disks.size());
    const IdentifiedDisk& listed = survey->disks[0];
    EXPECT_EQ(c.sizeText, listed.sizeText);
    EXPECT_EQ(c.sectorText, listed.sectorCountText);
    if (c.lengthUnknown) {
      EXPECT_EQ(L"", listed.sizeGBText);
      EXPECT_EQ(0u, listed.sizeBytes);
    } else {
      EXPECT_EQ(ULONGLONG(kEightGB), listed.sizeBytes);
    }
    EXPECT_EQ(L"Generic Flash Disk", listed.deviceName) << "the rest of the identification goes on";
    // Checked here because the fixture's destructor looks at its own machine, not at this local
    // one.
    EXPECT_EQ(0u, machine.OpenHandleCount());
  }
}

// The unit changes at 1000, not at 1024: 1000 bytes already show as 1000 / 1024 = 0.98 KB, and
// 1000 GB as 0.98 TB. 999 * 512 bytes are 511,488, or 499.50 KB. Sectors are whole ones, so 1000
// bytes hold 1.
TEST_F(SurveyTest, SizeTextsAtTheUnitBoundaries) {
  struct Case {
    LONGLONG length;
    const wchar_t* size;
    const wchar_t* gigabytes;
    const wchar_t* sectors;
  } cases[] = {
      {999 * 512, L"499.50 KB", L"0.00", L"999"},
      {1000, L"0.98 KB", L"0.00", L"1"},
      {1000LL << 30, L"0.98 TB", L"1000.00", L"2097152000"},  // no longer GB, still in the GB text
  };
  for (const Case& c : cases) {
    simulated::SimulatedMachine machine;
    machine.Plug(UsbStick(1, "AA00112233", c.length, L'E'));
    std::optional<DiskSurvey> survey = SurveyDisks(machine, options);
    ASSERT_TRUE(survey);
    ASSERT_EQ(1u, survey->disks.size());
    EXPECT_EQ(c.size, survey->disks[0].sizeText) << c.length;
    EXPECT_EQ(c.gigabytes, survey->disks[0].sizeGBText) << c.length;
    EXPECT_EQ(c.sectors, survey->disks[0].sectorCountText) << c.length;
  }
}

TEST_F(SurveyTest, EngineOpenFunctionReadsTheLength) {
  machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E'));
  std::vector<std::wstring> opened;
  // The function refers to a local of this test, so surveys that use it must run before the test
  // ends.
  options.openForLength = [this, &opened](const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                                          DWORD flags) {
    opened.push_back(path);
    EXPECT_EQ(DWORD{GENERIC_READ}, access);
    EXPECT_EQ(DWORD{FILE_FLAG_WRITE_THROUGH}, flags);
    // Passing the call on to the machine yields a real simulated handle, which the destructor's
    // count includes.
    return machine.CreateFile(path, access, share, disposition, flags);
  };
  DiskSurvey survey = look();
  // One call for the one listed disk: the length of the system disk is not read through this
  // function.
  EXPECT_EQ(1u, opened.size());
  EXPECT_EQ(L"7.45 GB", disk(survey, 1).sizeText);
}

TEST_F(SurveyTest, SerialNumberFallsBackToTheDevicePath) {
  machine.Plug(UsbStick(1, "AB", kEightGB, L'E'));          // too short
  machine.Plug(UsbStick(2, "\x05XYZ123", kEightGB, L'F'));  // control character first
  int refusing = machine.Plug(UsbStick(3, "CC00112233", kEightGB, L'G'));
  machine.SetFailure(refusing, DiskQuery::Descriptor, ERROR_INVALID_FUNCTION);
  int noId = machine.Plug(UsbStick(4, "DD00112233", kEightGB, L'H'));
  // Disk 4 has a usable descriptor serial, yet the failed instance id leaves both of its texts
  // absent, which is different from empty.
  machine.SetFailure(noId, DiskQuery::InstanceId, ERROR_INVALID_DATA);
  DiskSurvey survey = look();
  // The simulated path carries the serial in lower case, so a lower-case result shows that it came
  // from the path and not from the descriptor.
  EXPECT_EQ(L"ab", disk(survey, 1).serialNumber);
  EXPECT_EQ(L"\x05xyz123", disk(survey, 2).serialNumber);
  // A disk that refuses its descriptor is listed only with fixed drives shown: its media flag is unknown.
  survey = look(true);
  EXPECT_EQ(L"cc00112233", disk(survey, 3).serialNumber);
  EXPECT_EQ(L"", disk(survey, 3).deviceName);
  EXPECT_FALSE(disk(survey, 4).serialNumber) << "without instance id the record keeps its serial";
  EXPECT_FALSE(disk(survey, 4).enumeratorName);
}

TEST_F(SurveyTest, VolumeTextsWithAndWithoutReadableLabels) {
  Disk stick = UsbStick(1, "AA00112233", kEightGB, L'E', L"A");
  // Copied from the first volume, so both lie on the same disk and differ only in letter, label
  // and partition number.
  simulated::Volume second = stick.volumes[0];
  second.letter = L'F';
  second.label = L"B";
  second.partitionNumber = 2;
  stick.volumes.push_back(second);
  machine.Plug(stick);
  EXPECT_EQ(std::make_pair(std::wstring(L"A (E:), B (F:)"), std::string("EF")), volumeTexts(look(), 1));
  machine.SetVolumeLabel(L'F', std::nullopt);
  // The comma goes only before a volume whose label can be read: F without a label follows E
  // directly. The letters stay "EF" whatever happens to the labels.
  EXPECT_EQ(std::make_pair(std::wstring(L"A (E:)(F:)"), std::string("EF")), volumeTexts(look(), 1));
  // The label of F is still unreadable from the step before, so now neither volume has one.
  machine.SetVolumeLabel(L'E', std::nullopt);
  EXPECT_EQ(std::make_pair(std::wstring(L"(E:)(F:)"), std::string("EF")), volumeTexts(look(), 1));
}

TEST_F(SurveyTest, CdAndFloppyLettersNeverReachADisk) {
  machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E'));
  // Both answer the device-number query with the stick's number, as a CD drive and a floppy can.
  simulated::Volume cd;
  cd.letter = L'D';
  cd.driveType = DRIVE_CDROM;
  cd.deviceType = FILE_DEVICE_CD_ROM;
  // The same number as the stick, so matching by disk number alone would add "DVD (D:)" to its
  // text.
  cd.diskNumber = 1;
  cd.label = L"DVD";
  cd.dosDevice = L"\\Device\\CdRom0";
  simulated::Volume floppy;
  floppy.letter = L'A';
  floppy.driveType = DRIVE_REMOVABLE;
  floppy.diskNumber = 1;
  floppy.label = L"FLOPPY";
  // The floppy's drive type is merely removable, so the device name is what marks it as a floppy
  // here.
  floppy.dosDevice = L"\\Device\\Floppy0";
  machine.AddVolume(cd);
  machine.AddVolume(floppy);
  EXPECT_EQ(std::make_pair(std::wstring(L"STICK (E:)"), std::string("E")), volumeTexts(look(), 1));
}

TEST_F(SurveyTest, NothingWhenTheDisksCannotBeEnumerated) {
  machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E'));
  machine.FailDeviceInfoSets(ERROR_ACCESS_DENIED);
  // Absent rather than empty: an empty survey handed to ApplySurvey would leave every record
  // marked stale.
  EXPECT_FALSE(SurveyDisks(machine, options));
  // Error 0 switches the failure off again, and the same machine can then be surveyed normally.
  machine.FailDeviceInfoSets(0);
  EXPECT_EQ(std::vector<DWORD>{1}, numbersOf(look()));
}

TEST_F(SurveyTest, DisksWhoseSetupDataCannotBeReadAreSkipped) {
  int noDetail = machine.Plug(UsbStick(1, "AA00112233", kEightGB, L'E'));
  machine.SetFailure(noDetail, DiskQuery::InterfaceDetail, ERROR_INVALID_USER_BUFFER);
  int noPolicy = machine.Plug(UsbStick(2, "BB00112233", kEightGB, L'F'));
  machine.SetFailure(noPolicy, DiskQuery::RemovalPolicy, ERROR_INVALID_DATA);
  // The interface path contains the serial, so this disk gets a path of more than 520 characters.
  // It must be left out, not listed with a shortened path.
  Disk longPath = UsbStick(3, std::string(520, 'S'), kEightGB, L'G');
  machine.Plug(longPath);
  machine.Plug(UsbStick(4, "DD00112233", kEightGB, L'H'));
  // With fixed drives shown, disks 1 to 3 are missing because of their setup data and not because
  // of the listing rule.
  EXPECT_EQ(std::vector<DWORD>{4}, numbersOf(look(true)));
}

}  // namespace
}  // namespace discovery
