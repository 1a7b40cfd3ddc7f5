// The feed's manifest: a flat JSON object naming the product, the version it offers, the installer
// beside it and the installer's size and SHA-256. Only ever parsed after its signature was checked;
// parsing is still strict, so that a manifest means exactly one thing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvrupdate {

// "major.minor.build.revision", each part 0..65535 like a file version; compared part by part.
struct Version {
  std::array<std::uint32_t, 4> parts{};
  auto operator<=>(const Version&) const = default;
};
std::optional<Version> ParseVersion(std::wstring_view text);
std::wstring VersionText(const Version& version);

// "0x" and exactly eight hexadecimal digits, as the program passes its product number.
std::optional<std::uint32_t> ParseProductNumber(std::wstring_view text);

using Sha256Digest = std::array<std::uint8_t, 32>;

// The largest installer the updater accepts.
inline constexpr std::uint64_t kMaxInstallerBytes = 1ull << 30;

struct Manifest {
  std::uint32_t product = 0;
  Version version;
  std::wstring installer;  // a bare file name ending in ".exe"
  std::uint64_t size = 0;  // 1 .. kMaxInstallerBytes
  Sha256Digest sha256{};
};

// The manifest in `bytes` (UTF-8, an optional byte-order mark), or none when it is not one: not a
// single JSON object of strings and non-negative integers, a key twice, a field missing or out of form.
// Keys the updater does not know are allowed and ignored.
std::optional<Manifest> ParseManifest(std::string_view bytes);

// True for a name that can only mean a file beside the manifest: letters, digits, '.', '-' and '_',
// not starting with a point, at most 100 characters, ending in ".exe", and no device name before the
// first point ("CON.exe", "nul.setup.exe", "COM1.exe").
bool IsSafeInstallerName(std::wstring_view name);

// Hexadecimal digits (either case) to bytes; false unless `text` holds exactly 2 * size digits.
bool ParseHex(std::wstring_view text, std::uint8_t* bytes, std::size_t size);

}  // namespace tvrupdate
