// The pure text rules of discovery: descriptor parsing, trimming, the serial-number fallback and the
// gigabyte and sector texts.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "discovery/device_texts.h"
#include "discovery/serial_number.h"
#include "discovery/size_texts.h"

namespace discovery {
namespace {

// A descriptor with the given texts placed after the fixed part; nullptr leaves a text's offset 0.
std::vector<BYTE> descriptorWith(const char* vendor, const char* product, const char* serial, bool removable) {
  // Everything the texts need is gathered here first, since the final size of the descriptor is
  // known only once the last text has been placed.
  std::string texts;
  auto place = [&texts](const char* text) -> DWORD {
    if (text == nullptr) return 0;
    // Offsets count from the start of the whole descriptor, so the size of the fixed struct is
    // added to what is already collected. After "Generic " (eight characters and a NUL) the next
    // text starts nine bytes later.
    DWORD offset = static_cast<DWORD>(sizeof(STORAGE_DEVICE_DESCRIPTOR) + texts.size());
    // The NUL is stored for an empty text too, so "" gets a real offset with nothing behind it,
    // while nullptr gets offset 0. The name test uses both.
    texts.append(text).push_back('\0');
    return offset;
  };
  STORAGE_DEVICE_DESCRIPTOR fixed{};
  fixed.Version = sizeof fixed;
  fixed.RemovableMedia = removable;
  fixed.VendorIdOffset = place(vendor);
  fixed.ProductIdOffset = place(product);
  fixed.SerialNumberOffset = place(serial);
  fixed.BusType = BusTypeUsb;
  // Set after the three place calls, because texts grows until then.
  fixed.Size = static_cast<DWORD>(sizeof fixed + texts.size());
  std::vector<BYTE> bytes(fixed.Size, 0);
  std::memcpy(bytes.data(), &fixed, sizeof fixed);
  std::memcpy(bytes.data() + sizeof fixed, texts.data(), texts.size());
  return bytes;
}

// One space joins the names, and only when both are non-empty after trimming: a blank vendor with
// "Stick" gives "Stick" without a leading space.
TEST(DeviceDescriptor, NameJoinsTrimmedVendorAndProduct) {
  struct Case {
    const char* vendor;
    const char* product;
    const wchar_t* name;
  } cases[] = {
      {"Generic ", "Flash Disk      ", L"Generic Flash Disk"},
      {nullptr, "  Flash Disk ", L"Flash Disk"},
      {"  Kingmax ", nullptr, L"Kingmax"},
      {"Kingmax ", "", L"Kingmax"},
      {"        ", "Stick", L"Stick"},
      {nullptr, nullptr, L""},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = descriptorWith(c.vendor, c.product, nullptr, true);
    std::optional<DeviceDescriptor> parsed = ParseDeviceDescriptor(bytes.data(), static_cast<DWORD>(bytes.size()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(c.name, DeviceNameOf(*parsed)) << (c.vendor ? c.vendor : "(none)");
    EXPECT_TRUE(parsed->removableMedia);
    EXPECT_EQ(DWORD{BusTypeUsb}, parsed->busType);
  }
}

TEST(DeviceDescriptor, TextsOutsideTheReturnedBytesAreAbsent) {
  std::vector<BYTE> bytes = descriptorWith("Generic ", "Flash Disk", "0123ABCD", false);
  // Cut inside the product text: the vendor survives, the product is cut short, the serial is gone.
  const DWORD productOffset = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(bytes.data())->ProductIdOffset;
  // The size field inside the bytes still claims the full length, so the parser has to go by the
  // byte count passed in. Five bytes of "Flash Disk" remain, which gives "Flash" without a
  // terminating NUL.
  std::optional<DeviceDescriptor> parsed = ParseDeviceDescriptor(bytes.data(), productOffset + 5);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(L"Generic", VendorIdOf(*parsed));
  EXPECT_EQ(L"Flash", ProductIdOf(*parsed));
  EXPECT_FALSE(parsed->serialNumber);
  EXPECT_FALSE(ParseDeviceDescriptor(bytes.data(), 16)) << "less than the fixed part";
}

TEST(DeviceDescriptor, SingleByteTextsUseTheAnsiCodePage) {
  const char text[] =
      "Gr\xfc"
      "n";
  std::wstring expected(4, L'\0');
  // The expected text comes from the machine's own ANSI code page, so the test does not depend on
  // one locale; the literal is compared only under code page 1252. The assertion requires one wide
  // character per byte.
  ASSERT_EQ(4, MultiByteToWideChar(CP_ACP, 0, text, 4, expected.data(), 4));
  if (GetACP() == 1252) {
    EXPECT_EQ(L"Gr\u00fcn", expected);
  }
  // sizeof counts the NUL as a fifth byte, yet four characters are expected: conversion ends at
  // the NUL when there is one.
  EXPECT_EQ(expected, AnsiToWide(text, sizeof text));
  EXPECT_EQ(L"Gr", AnsiToWide(text, 2)) << "a text without NUL ends with the buffer";
}

// A descriptor serial is taken when at least three characters remain after trimming and the first
// is no control character; "ABC" is the shortest accepted here. Otherwise the path supplies the
// serial.
TEST(SerialNumber, DescriptorSerialOrTheInstancePartOfThePath) {
  const std::wstring path =
      L"\\\\?\\usbstor#disk&ven_x&prod_y&rev_1.00#0123ABCD&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
  struct Case {
    std::optional<std::wstring> descriptor;
    const wchar_t* expected;
  } cases[] = {
      {L"  AA1234  ", L"AA1234"},
      {L"ABC", L"ABC"},
      {L"AB", L"0123ABCD"},           // two characters are no serial
      {L"  AB  ", L"0123ABCD"},       // nor after trimming
      {L"\x01\x02XYZ", L"0123ABCD"},  // a control character first
      {L"", L"0123ABCD"},
      {std::nullopt, L"0123ABCD"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ChooseSerialNumber(c.descriptor, path));
}

// The last hash starts the class GUID, and the serial lies between it and the hash before. Only
// the last ampersand cuts, so "7&1a2b3c&0" keeps its first one and gives "7&1a2b3c". A path
// without hashes gives an empty text.
TEST(SerialNumber, PathFallbackCutsAtTheLastHashAndAmpersand) {
  EXPECT_EQ(L"0123ABCD", SerialFromDevicePath(L"\\\\?\\usbstor#disk&ven_x&prod_y#0123ABCD&0#{guid}"));
  EXPECT_EQ(L"7&1a2b3c", SerialFromDevicePath(L"\\\\?\\usbstor#disk#7&1a2b3c&0#{guid}"));
  EXPECT_EQ(L"NOAMPERSAND", SerialFromDevicePath(L"\\\\?\\scsi#disk#NOAMPERSAND#{guid}"));
  EXPECT_EQ(L"", SerialFromDevicePath(L"\\\\.\\PhysicalDrive1"));
}

// The length is divided by 2^30: 8,004,304,896 bytes are 7.4546, shown as 7.45. This text never
// changes its unit, so 4 TB reads 4096.00, and 1,024,000 bytes round down to 0.00.
TEST(SizeTexts, GigabytesInSinglePrecision) {
  struct Case {
    std::int64_t length;
    const wchar_t* gigabytes;
  } cases[] = {
      {0, L"0.00"},
      {1024 * 1000, L"0.00"},
      {8'004'304'896, L"7.45"},
      {999LL << 30, L"999.00"},
      {1000LL << 30, L"1000.00"},
      {4LL << 40, L"4096.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.gigabytes, FormatGigabytesText(c.length)) << c.length;
}

// 8,004,304,896 / 512 = 15,633,408, and an eighth of that for 4096-byte sectors. A sector size of
// zero gives an empty text instead of a division by zero.
TEST(SizeTexts, SectorCount) {
  EXPECT_EQ(L"15633408", FormatSectorCountText(8'004'304'896, 512));
  EXPECT_EQ(L"1954176", FormatSectorCountText(8'004'304'896, 4096));
  EXPECT_EQ(L"", FormatSectorCountText(8'004'304'896, 0)) << "a geometry without sector size";
}

}  // namespace
}  // namespace discovery
