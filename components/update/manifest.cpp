/*
 * Turns the manifest's bytes into a checked Manifest, or into nothing at all. ParseManifest drops
 * a byte-order mark, lets FlatObjectReader collect the whole object into a map, then picks out the
 * fields it needs and runs each through its own check. Any failure on the way ends in an empty
 * optional, so a caller never gets a half-filled Manifest. The text parsers keep no state between
 * calls; only the reader does, as a position that moves forward through the text.
 */
#include "components/update/manifest.h"

#include <cwchar>
#include <cwctype>
#include <map>
#include <variant>

namespace tvrupdate {
namespace {

// Gives -1 for anything that is not a hexadecimal digit, so callers must test the sign before
// using the result.
int hexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// A JSON value as the manifest allows it: a string (kept as UTF-16) or a non-negative integer.
using Value = std::variant<std::wstring, std::uint64_t>;

// Reads one flat JSON object. Everything the manifest does not need (nesting, arrays, literals,
// fractions, negative numbers) is refused rather than skipped.
class FlatObjectReader {
 public:
  // Keeps only a view, so the bytes must outlive the reader; the map that Read returns holds its
  // own copies.
  explicit FlatObjectReader(std::string_view text) : text_(text) {}

  std::optional<std::map<std::string, Value>> Read() {
    std::map<std::string, Value> fields;
    skipSpace();
    if (!take('{')) return std::nullopt;
    skipSpace();
    if (take('}')) return finish(std::move(fields));
    for (;;) {
      std::string key;
      std::wstring wideKey;
      // After a comma this expects another key, so a trailing comma as in {"size":5,} fails at the
      // missing quote.
      skipSpace();
      if (!readString(wideKey) || !ascii(wideKey, key)) return std::nullopt;
      skipSpace();
      if (!take(':')) return std::nullopt;
      skipSpace();
      Value value;
      // Whatever does not open with a quote goes to readInteger, where '-', '{', '[' or the t of
      // true yields no digits and refuses the object.
      if (peek() == '"') {
        std::wstring text;
        if (!readString(text)) return std::nullopt;
        value = std::move(text);
      } else {
        std::uint64_t number = 0;
        if (!readInteger(number)) return std::nullopt;
        value = number;
      }
      if (!fields.emplace(std::move(key), std::move(value)).second) return std::nullopt;  // a key twice
      skipSpace();
      if (take('}')) return finish(std::move(fields));
      if (!take(',')) return std::nullopt;
    }
  }

 private:
  // Only white space may follow the closing brace; a second object or stray bytes refuse the whole
  // text.
  std::optional<std::map<std::string, Value>> finish(std::map<std::string, Value> fields) {
    skipSpace();
    if (position_ != text_.size()) return std::nullopt;
    return fields;
  }
  // The '\0' given at the end matches no character the callers look for, so they need no bounds
  // check of their own.
  char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
  bool take(char c) {
    if (position_ >= text_.size() || text_[position_] != c) return false;
    ++position_;
    return true;
  }
  void skipSpace() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                        text_[position_] == '\n' || text_[position_] == '\r')) {
      ++position_;
    }
  }
  static bool ascii(const std::wstring& wide, std::string& narrow) {
    for (wchar_t c : wide) {
      if (c >= 0x80) return false;
      narrow += static_cast<char>(c);
    }
    return true;
  }

  // Adds digits to `number`, which must come in as 0. At most 15 digits are taken, so the 64-bit
  // value cannot overflow.
  bool readInteger(std::uint64_t& number) {
    std::size_t start = position_;
    while (peek() >= '0' && peek() <= '9') {
      if (position_ - start >= 15) return false;  // far beyond any size the updater accepts
      number = number * 10 + static_cast<unsigned>(peek() - '0');
      ++position_;
    }
    std::size_t digits = position_ - start;
    if (digits == 0) return false;
    if (digits > 1 && text_[start] == '0') return false;  // JSON has no leading zeros
    char next = peek();
    // Stops "12.5" and "1e3" from being read as 12 and 1. Any other character is left to Read,
    // which accepts only white space, a comma or the closing brace.
    return next != '.' && next != 'e' && next != 'E';
  }

  // One UTF-8 sequence at the position as a code point; false for anything malformed or overlong.
  bool readUtf8(std::uint32_t& codePoint) {
    auto byte = [this](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
    unsigned char lead = byte(position_);
    int extra = lead < 0x80             ? 0
                : (lead & 0xE0) == 0xC0 ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    // The last byte of the sequence is at position_ + extra and must lie inside the text; checking
    // it first keeps the loop below within bounds.
    if (extra < 0 || position_ + extra >= text_.size()) return false;
    // The mask keeps the payload bits of the lead byte: 0x1F for one following byte, 0x0F for two,
    // 0x07 for three.
    codePoint = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
      unsigned char next = byte(position_ + i);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // The bytes C0 AF decode to 0x2F, a slash, but a two-byte form must be at least 0x80, so they
    // are refused. Surrogates and values above 0x10FFFF go the same way.
    if (codePoint < kSmallest[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      return false;
    }
    position_ += extra + 1;
    return true;
  }

  static void append(std::wstring& text, std::uint32_t codePoint) {
    if (codePoint < 0x10000) {
      text += static_cast<wchar_t>(codePoint);
    } else {
      // U+1F600 leaves 0xF600 here: the upper bits 0x3D give 0xD83D, the lower ten bits 0x200 give
      // 0xDE00.
      codePoint -= 0x10000;
      text += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
      text += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
    }
  }

  bool readString(std::wstring& text) {
    if (!take('"')) return false;
    for (;;) {
      if (position_ >= text_.size()) return false;
      char c = text_[position_];
      if (c == '"') {
        ++position_;
        return true;
      }
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        std::uint32_t codePoint = 0;
        if (!readUtf8(codePoint)) return false;
        append(text, codePoint);
        continue;
      }
      ++position_;
      // A backslash as the last byte makes peek give '\0', which falls to the default case and
      // fails.
      char escape = peek();
      ++position_;
      switch (escape) {
        case '"':
          text += L'"';
          break;
        case '\\':
          text += L'\\';
          break;
        case '/':
          text += L'/';
          break;
        case 'b':
          text += L'\b';
          break;
        case 'f':
          text += L'\f';
          break;
        case 'n':
          text += L'\n';
          break;
        case 'r':
          text += L'\r';
          break;
        case 't':
          text += L'\t';
          break;
        case 'u': {
          if (position_ + 4 > text_.size()) return false;
          std::uint32_t unit = 0;
          for (int i = 0; i < 4; ++i) {
            int digit = hexValue(static_cast<wchar_t>(text_[position_ + i]));
            if (digit < 0) return false;
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
          }
          position_ += 4;
          // A character beyond U+FFFF must therefore stand in the manifest as plain UTF-8; an
          // escaped pair is refused.
          if (unit >= 0xD800 && unit <= 0xDFFF) return false;  // no halves of a pair
          text += static_cast<wchar_t>(unit);
          break;
        }
        default:
          return false;
      }
    }
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

// Null means either no such key or a number under it. The pointer leads into `fields` and lasts
// only as long as that map.
const std::wstring* stringField(const std::map<std::string, Value>& fields, const char* name) {
  auto found = fields.find(name);
  return found == fields.end() ? nullptr : std::get_if<std::wstring>(&found->second);
}

}  // namespace

std::optional<Version> ParseVersion(std::wstring_view text) {
  Version version;
  std::size_t position = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (position >= text.size() || text[position] != L'.') return std::nullopt;
      ++position;
    }
    std::size_t start = position;
    std::uint32_t number = 0;
    while (position < text.size() && text[position] >= L'0' && text[position] <= L'9' && position - start < 5) {
      number = number * 10 + static_cast<std::uint32_t>(text[position] - L'0');
      ++position;
    }
    if (position == start || number > 0xFFFF) return std::nullopt;
    version.parts[part] = number;
  }
  if (position != text.size()) return std::nullopt;
  return version;
}

std::wstring VersionText(const Version& version) {
  return std::to_wstring(version.parts[0]) + L"." + std::to_wstring(version.parts[1]) + L"." +
         std::to_wstring(version.parts[2]) + L"." + std::to_wstring(version.parts[3]);
}

std::optional<std::uint32_t> ParseProductNumber(std::wstring_view text) {
  if (text.size() != 10 || text[0] != L'0' || (text[1] != L'x' && text[1] != L'X')) return std::nullopt;
  std::uint8_t bytes[4];
  if (!ParseHex(text.substr(2), bytes, 4)) return std::nullopt;
  // The bytes are widened before shifting, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int. "0x0000012C" gives 0, 0, 1, 44, which is 300.
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// On a bad digit the bytes before it have already been written, so `bytes` may be used only after
// true.
bool ParseHex(std::wstring_view text, std::uint8_t* bytes, std::size_t size) {
  if (text.size() != size * 2) return false;
  for (std::size_t i = 0; i < size; ++i) {
    int high = hexValue(text[2 * i]);
    int low = hexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// Windows opens these names as devices, whatever follows the first point: "CON.exe" is the console.
bool namesDevice(std::wstring_view name) {
  // With no point in the name, find gives npos and the whole name becomes the stem.
  std::wstring stem(name.substr(0, name.find(L'.')));
  for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) && stem[3] >= L'1' &&
         stem[3] <= L'9';
}

bool IsSafeInstallerName(std::wstring_view name) {
  // The length test comes first: it keeps front() off an empty name and the subtraction of 4 below
  // from wrapping, and it demands something before ".exe".
  if (name.size() <= 4 || name.size() > 100 || name.front() == L'.') return false;
  for (wchar_t c : name) {
    bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
                   c == L'-' || c == L'_';
    if (!allowed) return false;
  }
  // _wcsicmp needs a terminated string, which a view does not promise, hence the copy.
  return _wcsicmp(std::wstring(name.substr(name.size() - 4)).c_str(), L".exe") == 0 && !namesDevice(name);
}

std::optional<Manifest> ParseManifest(std::string_view bytes) {
  // On fewer than three bytes substr returns what there is, so short or empty input simply does
  // not match.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  auto fields = FlatObjectReader(bytes).Read();
  if (!fields) return std::nullopt;

  const std::wstring* product = stringField(*fields, "product");
  const std::wstring* version = stringField(*fields, "version");
  const std::wstring* installer = stringField(*fields, "installer");
  const std::wstring* sha256 = stringField(*fields, "sha256");
  auto size = fields->find("size");
  if (!product || !version || !installer || !sha256 || size == fields->end()) return std::nullopt;
  const std::uint64_t* sizeValue = std::get_if<std::uint64_t>(&size->second);
  // The upper bound is inclusive: 1073741824 bytes pass, one more does not.
  if (!sizeValue || *sizeValue == 0 || *sizeValue > kMaxInstallerBytes) return std::nullopt;

  Manifest manifest;
  auto productNumber = ParseProductNumber(*product);
  auto offered = ParseVersion(*version);
  if (!productNumber || !offered || !IsSafeInstallerName(*installer) ||
      !ParseHex(*sha256, manifest.sha256.data(), manifest.sha256.size())) {
    return std::nullopt;
  }
  manifest.product = *productNumber;
  manifest.version = *offered;
  manifest.installer = *installer;
  manifest.size = *sizeValue;
  return manifest;
}

}  // namespace tvrupdate
