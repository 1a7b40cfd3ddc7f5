/*
 * Walks the drive letters from A to Z, drops optical and floppy drives, and pairs each remaining
 * letter with the number of the disk it lies on. The result is a flat list in letter order, from
 * which a caller builds the texts of a disk by appending its volumes one at a time.
 */
#include "discovery/volume_letters.h"

#include "discovery/disk_queries.h"

namespace discovery {

std::vector<LetteredVolume> ScanLetteredVolumes(platform::DeviceIo& io,
                                                const std::function<bool(DWORD diskNumber)>& wanted) {
  std::vector<LetteredVolume> volumes;
  const DWORD mask = io.GetLogicalDrives();
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    // Bit 0 stands for A, so E is bit 4.
    if (!(mask & (1u << (letter - L'A')))) continue;
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    if (io.GetDriveType(root) == DRIVE_CDROM) continue;
    const wchar_t dosName[] = {letter, L':', L'\0'};
    // The search text leaves out the first letter, so both "Floppy" and "floppy" match.
    wchar_t target[MAX_PATH] = {};
    // A failed query leaves the target empty, which is not a floppy drive.
    if (io.QueryDosDevice(dosName, target, MAX_PATH) != 0 && std::wstring(target).find(L"loppy") != std::wstring::npos)
      continue;
    const std::wstring volumePath = std::wstring(L"\\\\.\\") + dosName;
    std::optional<STORAGE_DEVICE_NUMBER> number = QueryStorageDeviceNumber(io, volumePath);
    if (!number) continue;
    LetteredVolume volume;
    volume.letter = letter;
    volume.diskNumber = number->DeviceNumber;
    // An empty function counts as wanting every label.
    if (!wanted || wanted(volume.diskNumber)) {
      wchar_t label[MAX_PATH + 1] = {};
      if (io.GetVolumeInformation(root, label, MAX_PATH + 1)) volume.label = label;
    }
    volumes.push_back(std::move(volume));
  }
  return volumes;
}

// A volume without a label gets no separator: "DATA (E:)" followed by an unlabelled F becomes
// "DATA (E:)(F:)", while label "MORE" gives "DATA (E:), MORE (F:)".
void AppendVolume(std::wstring& volumeText, std::string& driveLetters, const LetteredVolume& volume) {
  driveLetters += static_cast<char>(volume.letter);
  if (volume.label) {
    if (!volumeText.empty()) volumeText += L", ";
    volumeText += *volume.label + L" ";
  }
  volumeText += std::wstring(L"(") + volume.letter + L":)";
}

}  // namespace discovery
