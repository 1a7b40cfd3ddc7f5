/*
 * Builds a disk image holding a partition table and one FAT16 volume with a few files, the last of
 * them deleted but still recoverable. The volume's layout is computed first, because every later
 * offset depends on it. File data then goes straight to the image while the FAT and the root
 * directory fill up in memory; these are written at the end, after the two boot sectors. Any
 * failure returns a system error code and may leave a partly written image behind.
 */
#include "demo/fat_image.h"

#include <algorithm>
#include <cstring>

#include "framework/unique_resource.h"

namespace demo {
namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kPartitionStartSector = 2048;  // 1 MiB, as Windows aligns a new partition
constexpr std::uint32_t kRootEntries = 512;
constexpr std::uint32_t kReservedSectors = 4;
constexpr std::uint32_t kMaxFat16Clusters = 65524;

// Low byte first, as FAT and MBR fields are stored: 0xFFF8 becomes F8 FF. Bits above the sixteenth
// are dropped.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutText(std::vector<std::uint8_t>& bytes, std::size_t at, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

// "REPORT.TXT" as a directory entry's eleven bytes.
std::string ShortName(const std::string& name) {
  // resize both pads and cuts, so "REPORT.TXT" becomes "REPORT  TXT". Case is left alone, so names
  // must come in upper case.
  const std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  base.resize(8, ' ');
  extension.resize(3, ' ');
  return base.substr(0, 8) + extension.substr(0, 3);
}

// The cylinder-head-sector form of a sector number for an MBR entry (255 heads, 63 sectors a track).
void PutChs(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t lba) {
  const std::uint32_t cylinder = lba / (255 * 63);
  // Ten bits hold the cylinder, so anything past 1023 is stored as the highest address: head 254,
  // sector 63, cylinder 1023.
  if (cylinder > 1023) {
    bytes[at] = 0xFE;
    bytes[at + 1] = 0xFF;
    bytes[at + 2] = 0xFF;
    return;
  }
  bytes[at] = static_cast<std::uint8_t>((lba / 63) % 255);
  // Sectors count from 1 and use the low six bits; cylinder bits 8 and 9 go into the top two.
  // Sector 2048 gives head 32, sector 33, cylinder 0.
  bytes[at + 1] = static_cast<std::uint8_t>((lba % 63 + 1) | ((cylinder >> 2) & 0xC0));
  bytes[at + 2] = static_cast<std::uint8_t>(cylinder);
}

// Sector numbers here count from the start of the volume, not of the disk; writers add the
// partition's offset. The order is reserved sectors, two FATs, root directory, data.
struct Layout {
  std::uint32_t totalSectors = 0;  // of the volume
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t fatSectors = 0;
  std::uint32_t clusters = 0;
  std::uint32_t rootSectors = kRootEntries * 32 / kSector;
  std::uint32_t firstFatSector() const { return kReservedSectors; }
  std::uint32_t rootSector() const { return kReservedSectors + 2 * fatSectors; }
  std::uint32_t dataSector() const { return rootSector() + rootSectors; }
  std::uint32_t clusterBytes() const { return sectorsPerCluster * kSector; }
};

// The smallest cluster that keeps the count within FAT16's, and the FAT that maps them all.
bool PlanLayout(std::uint32_t totalSectors, Layout* layout) {
  layout->totalSectors = totalSectors;
  for (std::uint32_t perCluster = 1; perCluster <= 64; perCluster *= 2) {
    std::uint32_t fatSectors = 1;
    // The FAT's size depends on the cluster count and the count on the FAT's size, so both are
    // refined in turn. A 64 MiB image has 129024 volume sectors; with 2 sectors a cluster the FAT
    // goes from 1 to 252 to 251 sectors and stays there, giving 64243 clusters.
    for (int round = 0; round < 8; ++round) {
      const std::uint32_t data = totalSectors - kReservedSectors - 2 * fatSectors - layout->rootSectors;
      const std::uint32_t clusters = data / perCluster;
      fatSectors = ((clusters + 2) * 2 + kSector - 1) / kSector;
    }
    const std::uint32_t clusters =
        (totalSectors - kReservedSectors - 2 * fatSectors - layout->rootSectors) / perCluster;
    // Readers tell FAT12, FAT16 and FAT32 apart by the cluster count alone, and below 4085 it
    // would be FAT12. With 64 sectors a cluster at most, a volume much above 2 GiB finds no
    // layout.
    if (clusters >= 4085 && clusters <= kMaxFat16Clusters) {
      layout->sectorsPerCluster = perCluster;
      layout->fatSectors = fatSectors;
      layout->clusters = clusters;
      return true;
    }
  }
  return false;
}

std::vector<std::uint8_t> MasterBootRecord(std::uint32_t volumeSectors) {
  std::vector<std::uint8_t> sector(kSector, 0);
  Put32(sector, 440, 0x5045524D);  // the disk signature
  const std::size_t entry = 446;
  sector[entry] = 0x00;
  PutChs(sector, entry + 1, kPartitionStartSector);
  sector[entry + 4] = 0x06;  // FAT16 of 32 MiB and more
  // The end address is inclusive, hence the minus one.
  PutChs(sector, entry + 5, kPartitionStartSector + volumeSectors - 1);
  Put32(sector, entry + 8, kPartitionStartSector);
  Put32(sector, entry + 12, volumeSectors);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

std::vector<std::uint8_t> BootSector(const Layout& layout, const std::string& label) {
  std::vector<std::uint8_t> sector(kSector, 0);
  // A short jump to offset 62, just past the last field written below (54 + 8).
  sector[0] = 0xEB;
  sector[1] = 0x3C;
  sector[2] = 0x90;
  PutText(sector, 3, "PERIMO  ", 8);
  Put16(sector, 11, kSector);
  sector[13] = static_cast<std::uint8_t>(layout.sectorsPerCluster);
  Put16(sector, 14, kReservedSectors);
  sector[16] = 2;  // FATs
  Put16(sector, 17, kRootEntries);
  // The 16-bit count is used when the total fits; otherwise it stays 0, which sends readers to the
  // 32-bit one.
  if (layout.totalSectors < 65536)
    Put16(sector, 19, layout.totalSectors);
  else
    Put32(sector, 32, layout.totalSectors);
  sector[21] = 0xF8;  // fixed media
  Put16(sector, 22, layout.fatSectors);
  Put16(sector, 24, 63);
  Put16(sector, 26, 255);
  Put32(sector, 28, kPartitionStartSector);  // hidden sectors: where the partition starts
  sector[36] = 0x80;                         // drive number
  sector[38] = 0x29;                         // extended boot signature
  Put32(sector, 39, 0x1D2C3B4A);             // volume serial
  PutText(sector, 43, label, 11);
  PutText(sector, 54, "FAT16   ", 8);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

void PutDirectoryEntry(std::vector<std::uint8_t>& root, std::size_t index, const std::string& name,
                       std::uint8_t attributes, std::uint32_t cluster, std::uint32_t size) {
  const std::size_t at = index * 32;
  PutText(root, at, name, 11);
  root[at + 11] = attributes;
  // 2024-05-01 12:00:00
  const std::uint32_t time = 12u << 11;
  // Years count from 1980 in the top seven bits, then month and day: 44, 5 and 1 give 0x58A1. The
  // fixed stamp keeps the entry independent of the clock.
  const std::uint32_t date = ((2024u - 1980u) << 9) | (5u << 5) | 1u;
  Put16(root, at + 14, time);
  Put16(root, at + 16, date);
  Put16(root, at + 18, date);
  Put16(root, at + 22, time);
  Put16(root, at + 24, date);
  Put16(root, at + 26, cluster);
  Put32(root, at + 28, size);
}

DWORD WriteAt(HANDLE file, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return ::GetLastError();
  DWORD written = 0;
  if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return ::GetLastError();
  // WriteFile can succeed with fewer bytes than asked, so a short write is turned into an error.
  return written == bytes.size() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

}  // namespace

std::vector<DemoFile> DemoFiles(int stickNumber) {
  auto body = [stickNumber](const std::string& what, int lines) {
    std::string text;
    for (int line = 1; line <= lines; ++line)
      text += std::string(kDemoMarker) + " stick " + std::to_string(stickNumber) + " " + what + " line " +
              std::to_string(line) + "\r\n";
    return text;
  };
  // Order matters: WriteFatImage marks the last file as deleted, so SECRET.TXT has to stay last.
  // Each line carries the marker and the stick's number, so leftover text can be traced to its
  // stick.
  return {
      {"REPORT.TXT", body("quarterly report, confidential", 120)},
      {"CONTACTS.CSV", body("name;phone;e-mail", 300)},
      {"PLANS.DOC", body("site plans", 2000)},
      {"SECRET.TXT", body("deleted, but not erased", 80)},
  };
}

DWORD WriteFatImage(const std::wstring& path, std::uint64_t bytes, const std::string& label,
                    const std::vector<DemoFile>& files) {
  if (bytes % kSector != 0 || bytes < 8ull * 1024 * 1024 || bytes / kSector > 0xFFFFFFFFull)
    return ERROR_INVALID_PARAMETER;
  // The 8 MiB minimum is 16384 sectors, so the subtraction leaves at least 14336 and cannot wrap.
  const std::uint32_t volumeSectors = static_cast<std::uint32_t>(bytes / kSector) - kPartitionStartSector;
  Layout layout;
  if (!PlanLayout(volumeSectors, &layout)) return ERROR_INVALID_PARAMETER;

  framework::unique_hfile file(
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return ::GetLastError();
  LARGE_INTEGER size;
  size.QuadPart = static_cast<LONGLONG>(bytes);
  // SetEndOfFile sets the size at the file pointer, so the pointer has to move first.
  if (!::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get()))
    return ::GetLastError();

  std::vector<std::uint8_t> fat(static_cast<std::size_t>(layout.fatSectors) * kSector, 0);
  // Entries 0 and 1 are reserved: the first repeats the media byte 0xF8 from the boot sector, the
  // second is an end mark. Data clusters therefore start at 2.
  Put16(fat, 0, 0xFFF8);
  Put16(fat, 2, 0xFFFF);
  std::vector<std::uint8_t> root(static_cast<std::size_t>(layout.rootSectors) * kSector, 0);
  PutDirectoryEntry(root, 0, label, 0x08, 0, 0);  // the volume label

  const std::uint64_t volumeStart = std::uint64_t{kPartitionStartSector} * kSector;
  const std::uint64_t dataStart = volumeStart + std::uint64_t{layout.dataSector()} * kSector;
  std::uint32_t nextCluster = 2;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const DemoFile& demoFile = files[i];
    // A single file is never deleted, so the volume keeps at least one live file when any is
    // given.
    const bool deleted = i + 1 == files.size() && files.size() > 1;
    // Rounded up to whole clusters, with one even for an empty file: 2500 bytes in 1024-byte
    // clusters take 3523 / 1024 = 3.
    const std::uint32_t clusters = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>((demoFile.data.size() + layout.clusterBytes() - 1) / layout.clusterBytes()));
    // Valid clusters run from 2 to clusters + 1, so the number after the file's last one may equal
    // clusters + 2.
    if (nextCluster + clusters > layout.clusters + 2) return ERROR_DISK_FULL;
    const std::uint32_t first = nextCluster;
    // Each entry names the next cluster and the last holds 0xFFFF: three clusters from 2 give 3,
    // 4, 0xFFFF.
    for (std::uint32_t c = 0; c < clusters; ++c) {
      // A deleted file's clusters are free again; its data stays where it was.
      const std::uint32_t next = c + 1 == clusters ? 0xFFFF : first + c + 1;
      if (!deleted) Put16(fat, 2 * (first + c), next);
    }
    std::vector<std::uint8_t> data(demoFile.data.begin(), demoFile.data.end());
    data.resize(static_cast<std::size_t>(clusters) * layout.clusterBytes(), 0);
    if (DWORD error = WriteAt(file.get(), dataStart + std::uint64_t{first - 2} * layout.clusterBytes(), data))
      return error;
    std::string entryName = ShortName(demoFile.name);
    // 0xE5 in the first byte marks the entry as free. The rest of the name, the first cluster and
    // the size remain, which is what makes the file recoverable.
    if (deleted) entryName[0] = static_cast<char>(0xE5);
    PutDirectoryEntry(root, i + 1, entryName, 0x20, first, static_cast<std::uint32_t>(demoFile.data.size()));
    nextCluster += clusters;
  }

  if (DWORD error = WriteAt(file.get(), 0, MasterBootRecord(volumeSectors))) return error;
  if (DWORD error = WriteAt(file.get(), volumeStart, BootSector(layout, label))) return error;
  // Two identical copies, matching the count in the boot sector; for a 64 MiB image they start at
  // volume sectors 4 and 255.
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    const std::uint64_t at = volumeStart + std::uint64_t{layout.firstFatSector() + copy * layout.fatSectors} * kSector;
    if (DWORD error = WriteAt(file.get(), at, fat)) return error;
  }
  if (DWORD error = WriteAt(file.get(), volumeStart + std::uint64_t{layout.rootSector()} * kSector, root)) return error;
  // Flushed before success is reported, so a late write error still reaches the caller.
  return ::FlushFileBuffers(file.get()) ? ERROR_SUCCESS : ::GetLastError();
}

}  // namespace demo
