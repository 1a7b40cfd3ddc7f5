// The updater's parts that decide what may be trusted: the manifest's form, versions, feed addresses,
// the signature check through Windows' BCrypt, the download folder's rights and clean-up, and the
// downloaded file held against change.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "components/update/crypto.h"
#include "components/update/download_folder.h"
#include "components/update/feed_address.h"
#include "components/update/installer_file.h"
#include "components/update/manifest.h"

namespace {

using namespace tvrupdate;

// Signed by the release tool (tools/perimo_feed.py) with a key made for this test only.
constexpr char kSignedManifest[] =
    "{\n  \"product\": \"0x50524D4F\",\n  \"version\": \"3.1.0.28\",\n  \"installer\": \"PerimoSetup-3.1.0.28.exe\",\n"
    "  \"size\": 123456,\n  \"sha256\": \"abababababababababababababababababababababababababababababababab\"\n}\n";
// The two literals join into 130 hex digits: the tag 04 for an uncompressed point, then 64 digits
// each for X and Y. The tests below cut, extend and retag this text, so its length matters.
constexpr wchar_t kToolPublicKey[] =
    L"049BA87B42EB89930024FD9FD3CDB0A8199C58144781C0567C47A7A6E4A1FB11A2F51DF085016A71CB65FBB6081C9E0692230C6A1913A4C5"
    L"36F8AA3648B46D109E";
// 128 hex digits, which are 64 bytes: r in the first 32 and s in the last 32, with no DER
// wrapping. It fits only kSignedManifest as it stands, so changing a single space there calls for
// a new signature here.
constexpr wchar_t kToolSignature[] =
    L"2985223482267F7C3F7305E2DEE77860C916907FF4B78DA26678AEA4E0814F0B8323243079BE6A1FD67AC07A7434C855120765881BA782A9"
    L"EB40A3508B9CF39C";

// Turns hex into raw bytes held in a string, the form VerifySignature takes. A failed parse is
// recorded with EXPECT, because gtest's ASSERT cannot be used in a function that returns a value.
// The string is returned even then.
std::string bytesOf(const wchar_t* hex, std::size_t size) {
  std::string bytes(size, '\0');
  EXPECT_TRUE(ParseHex(hex, reinterpret_cast<std::uint8_t*>(bytes.data()), size));
  return bytes;
}

TEST(Signature, AcceptsTheReleaseToolsSignatureOverTheExactBytesOnly) {
  auto key = ParsePublicKey(kToolPublicKey);
  ASSERT_TRUE(key);
  // Copied up to the terminating zero, which is therefore no part of the signed bytes.
  const std::string manifest = kSignedManifest;
  const std::string signature = bytesOf(kToolSignature, 64);
  EXPECT_TRUE(VerifySignature(*key, manifest, signature));

  std::string changed = manifest;
  changed[changed.find("3.1.0.28")] = '4';  // one character of the version
  EXPECT_FALSE(VerifySignature(*key, changed, signature));
  EXPECT_FALSE(VerifySignature(*key, manifest + "\n", signature));  // one byte more

  std::string flipped = signature;
  // Byte 40 lies in the second half, so r stays whole and only s is wrong, by one bit.
  flipped[40] ^= 0x01;
  EXPECT_FALSE(VerifySignature(*key, manifest, flipped));
  EXPECT_FALSE(VerifySignature(*key, manifest, signature.substr(0, 63)));
  // Adding the character '\0' really makes 65 bytes. The string literal "\0" would add nothing and
  // leave the genuine signature.
  EXPECT_FALSE(VerifySignature(*key, manifest, signature + '\0'));
  // s and r swapped: the same bytes in the other order are no signature.
  EXPECT_FALSE(VerifySignature(*key, manifest, signature.substr(32) + signature.substr(0, 32)));

  // Changed in a copy. Whether the altered key fails to load or loads and does not match, the
  // answer has to be a plain false.
  PublicKey otherKey = *key;
  otherKey[10] ^= 0x01;  // a point off the curve, or another key
  EXPECT_FALSE(VerifySignature(otherKey, manifest, signature));
}

TEST(Signature, PublicKeyIsAnUncompressedPointInHex) {
  EXPECT_TRUE(ParsePublicKey(kToolPublicKey));
  std::wstring lower = kToolPublicKey;
  for (wchar_t& c : lower) c = towlower(c);
  EXPECT_TRUE(ParsePublicKey(lower));
  // Skipping two characters drops the tag 04, so the text keeps its 130 digits and only the tag is
  // wrong. This shows that the tag itself is checked and not just the length.
  EXPECT_FALSE(ParsePublicKey(std::wstring(L"02") + (kToolPublicKey + 2)));  // compressed tag
  // One byte short at 128 digits; the next line is one byte too long at 132.
  EXPECT_FALSE(ParsePublicKey(std::wstring(kToolPublicKey).substr(0, 128)));
  EXPECT_FALSE(ParsePublicKey(std::wstring(kToolPublicKey) + L"00"));
  EXPECT_FALSE(ParsePublicKey(L""));
}

TEST(Sha256, KnownDigests) {
  // Finish without any Update has to give the digest of the empty message.
  Sha256 empty;
  auto digest = empty.Finish();
  ASSERT_TRUE(digest);
  Sha256Digest expected;
  ASSERT_TRUE(ParseHex(L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", expected.data(), 32));
  EXPECT_EQ(expected, *digest);

  // Splitting the input must not change the result: the hash state carries over from one Update to
  // the next, as a download arriving in pieces needs.
  Sha256 parts;  // "abc" in two parts
  parts.Update("a", 1);
  parts.Update("bc", 2);
  ASSERT_TRUE(ParseHex(L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", expected.data(), 32));
  EXPECT_EQ(expected, *parts.Finish());
}

// Reads the same text the signature test verifies, so the form the release tool writes and the
// form the parser accepts are held together.
TEST(Manifest, TheReleaseToolsManifest) {
  auto manifest = ParseManifest(kSignedManifest);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(0x50524D4Fu, manifest->product);
  EXPECT_EQ(L"3.1.0.28", VersionText(manifest->version));
  EXPECT_EQ(L"PerimoSetup-3.1.0.28.exe", manifest->installer);
  EXPECT_EQ(123456u, manifest->size);
  // The first and the last of the 32 bytes, to show that the digest is filled to its end.
  EXPECT_EQ(0xAB, manifest->sha256[0]);
  EXPECT_EQ(0xAB, manifest->sha256[31]);
}

// One manifest is built that passes, then variants that each break a rule. A release tool that
// writes a new field or form has to stay within what is accepted here.
TEST(Manifest, AnythingOutOfFormIsRefused) {
  const std::string hash = std::string(64, 'a');
  // Product, version, installer and size go in as raw JSON, so the caller supplies any quotes.
  // That lets a case pass 1.2 as a number where a string belongs, or "10" as a string where a
  // number belongs. Only the hash gets its quotes here.
  auto with = [&](const std::string& product, const std::string& version, const std::string& installer,
                  const std::string& size, const std::string& sha) {
    std::string text = "{\"product\": ";
    text.append(product).append(", \"version\": ").append(version).append(", \"installer\": ").append(installer);
    text.append(", \"size\": ").append(size).append(", \"sha256\": \"").append(sha).append("\"}");
    return text;
  };
  const std::string good = with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\"", "10", hash);
  // Checked first, because every refusal below would mean nothing if the builder's basic form were
  // refused too.
  ASSERT_TRUE(ParseManifest(good));
  // The good manifest without its closing brace, for fields added at the end.
  const std::string unclosed(good.data(), good.size() - 1);
  // The added text has to bring its own closing brace, since unclosed ends without one.
  auto plus = [&](const char* more) { return std::string(unclosed).append(more); };
  EXPECT_TRUE(ParseManifest("\xEF\xBB\xBF" + good));  // a byte-order mark
  // Unknown keys are accepted as long as their values are strings or numbers, so a later release
  // tool may add such fields. Literals and nested objects are refused below.
  EXPECT_TRUE(ParseManifest(plus(", \"notes\": \"fixes\", \"build\": 7}")));
  // CONSOLE and COM10 only begin like the device names CON and COM1. They must pass, so the check
  // has to compare the whole part before the dot and not a prefix.
  EXPECT_TRUE(ParseManifest(with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"CONSOLE.exe\"", "10", hash)));
  EXPECT_TRUE(ParseManifest(with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"COM10.exe\"", "10", hash)));
  EXPECT_EQ(L"Setup.exe",
            ParseManifest(with("\"0x50524d4f\"", "\"1.2.3.4\"", "\"Set\\u0075p.exe\"", "10", hash))->installer);

  // Several entries sit just past a limit: 7 digits in the product instead of 8, 65536 where a
  // version part ends at 65535, 63 hash digits, or 64 with a g among them. A name with a device
  // before its first dot, such as nul.setup.exe, is refused because Windows may take it for the
  // device whatever the extension. The size has to be a plain positive whole number below some
  // upper limit, which 2000000000 exceeds.
  const std::string refused[] = {
      "",
      "[]",
      good + "x",
      good + "{}",
      unclosed,
      plus(", \"size\": 11}"),     // a key twice
      plus(", \"extra\": true}"),  // no literals
      plus(", \"extra\": {}}"),    // no nesting
      "{\"product\": \"0x50524D4F\", \"version\": \"1.2.3.4\", \"installer\": \"Setup.exe\", \"size\": 10}",
      with("\"0x50524D4\"", "\"1.2.3.4\"", "\"Setup.exe\"", "10", hash),
      with("\"50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\"", "10", hash),
      with("\"0x50524D4F\"", "\"1.2.3\"", "\"Setup.exe\"", "10", hash),
      with("\"0x50524D4F\"", "\"1.2.3.65536\"", "\"Setup.exe\"", "10", hash),
      with("\"0x50524D4F\"", "\"1.2.3.-4\"", "\"Setup.exe\"", "10", hash),
      with("\"0x50524D4F\"", "1.2", "\"Setup.exe\"", "10", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"..\\\\Setup.exe\"", "10", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"sub/Setup.exe\"", "10", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.bat\"", "10", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"CON.exe\"", "10", hash),  // device names
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"nul.setup.exe\"", "10", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Com1.exe\"", "10", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"LPT9.exe\"", "10", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\"", "0", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\"", "-10", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\"", "10.5", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\"", "010", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\"", "\"10\"", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\"", "2000000000", hash),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\"", "10", hash.substr(1)),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\"", "10", hash.substr(1) + "g"),
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Set\xC0\xAFup.exe\"", "10", hash),  // overlong UTF-8
      with("\"0x50524D4F\"", "\"1.2.3.4\"", "\"Setup.exe\n\"", "10", hash),        // raw control
  };
  for (const std::string& text : refused) {
    // Names the manifest in a failure message, as the loop's line is the same for all of them.
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseManifest(text));
  }
}

TEST(Version, ComparedNumericallyPartByPart) {
  // Takes the value without a check, so pass it only texts that parse. Malformed ones go to
  // ParseVersion directly, as below.
  auto v = [](const wchar_t* text) { return *ParseVersion(text); };
  EXPECT_LT(v(L"1.5.0.9"), v(L"1.5.0.10"));
  EXPECT_LT(v(L"1.9.0.0"), v(L"1.10.0.0"));
  EXPECT_LT(v(L"3.1.0.27"), v(L"4.0.0.0"));
  // Leading zeros do not change a part's value, unlike in the manifest's size, where 010 is
  // refused.
  EXPECT_EQ(v(L"3.1.0.27"), v(L"03.1.0.027"));
  // An earlier part outweighs all later ones, even when those hold their highest value.
  EXPECT_GT(v(L"2.0.0.0"), v(L"1.65535.65535.65535"));
  for (const wchar_t* text :
       {L"", L"none", L"1.2.3", L"1.2.3.4.5", L"1.2.3.4 ", L"1..3.4", L"1.2.3.a", L"123456.0.0.0"}) {
    EXPECT_FALSE(ParseVersion(text)) << text;
  }
  // Exactly eight digits after 0x: seven and ten are refused below, as is another prefix.
  EXPECT_EQ(0x0000ABCDu, *ParseProductNumber(L"0x0000abcd"));
  EXPECT_FALSE(ParseProductNumber(L"0x0000abc"));
  EXPECT_FALSE(ParseProductNumber(L"0x0000abcdef"));
  EXPECT_FALSE(ParseProductNumber(L"1x0000abcd"));
}

TEST(FeedAddress, OnlyTheThreeAllowedKinds) {
  // Rows with allowed set to false give only the first two fields. The others are then zero or
  // null and must not be compared.
  struct Case {
    const wchar_t* text;
    bool allowed;
    FeedKind kind;
    const wchar_t* host;
    int port;
    const wchar_t* manifestLocation;
  };
  const Case cases[] = {
      {L"https://updates.example.com/perimo", true, FeedKind::Https, L"updates.example.com", 443,
       L"/perimo/perimo-update.json"},
      {L"HTTPS://updates.example.com:8443/a/b/", true, FeedKind::Https, L"updates.example.com", 8443,
       L"/a/b/perimo-update.json"},
      {L"https://updates.example.com", true, FeedKind::Https, L"updates.example.com", 443, L"/perimo-update.json"},
      {L"http://localhost:8080/feed", true, FeedKind::LoopbackHttp, L"localhost", 8080, L"/feed/perimo-update.json"},
      {L"http://127.0.0.1:1234", true, FeedKind::LoopbackHttp, L"127.0.0.1", 1234, L"/perimo-update.json"},
      {L"http://[::1]:99/f", true, FeedKind::LoopbackHttp, L"[::1]", 99, L"/f/perimo-update.json"},
      {L"  C:\\Updates\\Perimo  ", true, FeedKind::Folder, L"", 0, L"C:\\Updates\\Perimo\\perimo-update.json"},
      {L"\\\\server\\share\\Perimo\\", true, FeedKind::Folder, L"", 0,
       L"\\\\server\\share\\Perimo\\perimo-update.json"},
      {L"http://updates.example.com/perimo", false},  // plain http beyond this machine
      {L"http://127.0.0.2/", false},
      {L"http://localhost.example.com/", false},
      {L"https://user@updates.example.com/", false},
      {L"https://updates.example.com/feed?x=1", false},
      {L"https://updates.example.com/feed#top", false},
      {L"https://updates.example.com:0/", false},
      {L"https://updates.example.com:99999/", false},
      {L"https://updates.example.com:/", false},
      {L"https:///feed", false},
      {L"https://updates.example.com/a b", false},
      {L"ftp://updates.example.com/", false},
      {L"file:///C:/Updates", false},
      {L"Updates\\Perimo", false},
      {L"\\Updates\\Perimo", false},
      {L"C:Updates", false},
      {L"\\\\?\\C:\\Updates", false},
      {L"\\\\.\\pipe\\feed", false},
      {L"\\\\server", false},
      {L"\\\\server@SSL@443\\share\\Perimo", false},  // WebDAV
      {L"\\\\server@8080\\share", false},
      {L"\\\\server\\share@2024\\Perimo", true, FeedKind::Folder, L"", 0,
       L"\\\\server\\share@2024\\Perimo\\perimo-update.json"},
      {L"C:\\Updates\\feed.txt:stream", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto feed = ParseFeedAddress(c.text);
    // ASSERT and not EXPECT: after a mismatch the lines below would read an empty result or a
    // row's null texts.
    ASSERT_EQ(c.allowed, feed.has_value());
    if (!feed) continue;
    EXPECT_EQ(c.kind, feed->kind);
    EXPECT_EQ(c.host, feed->host);
    EXPECT_EQ(c.port, feed->port);
    // The file name is joined with exactly one separator of the feed's kind, whether or not the
    // address ends in one: /a/b/ gives /a/b/perimo-update.json, and an address without a path
    // gives /perimo-update.json.
    EXPECT_EQ(c.manifestLocation, feed->LocationOf(L"perimo-update.json"));
  }
}

class InstallerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    temp_ = std::wstring(temp);
  }
  // True for files and folders alike.
  static bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  static Sha256Digest digestOf(const std::string& bytes) {
    Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return *sha.Finish();
  }
  // Ends with a backslash, as GetTempPathW returns it, so it can be compared as a prefix of a
  // path.
  std::wstring temp_;
};

TEST_F(InstallerFileTest, VerifiedFileCannotBeChangedAndGoesUnlessStarted) {
  const std::string content = "MZ installer bytes";
  // Declared outside the block because they are needed after the InstallerFile is gone.
  std::wstring path, folder;
  {
    // The block ends this object's life: its destructor is what has to delete the file and the
    // folder, since Start was not called.
    InstallerFile file;
    DWORD error = 0;
    ASSERT_TRUE(file.Create(L"PerimoSetup.exe", error)) << error;
    path = file.Path();
    folder = file.Folder();
    EXPECT_EQ(0, folder.compare(0, temp_.size(), temp_)) << "a folder of its own in the temporary folder";
    EXPECT_EQ(folder + L"\\PerimoSetup.exe", path);
    ASSERT_TRUE(file.Write(content.data(), content.size()));
    // Verify comes after the whole content is written. From here on the file is expected to be
    // locked against change, which the next checks try from outside.
    ASSERT_EQ(VerifyOutcome::Verified, file.Verify(content.size(), digestOf(content)));

    // Held with read sharing only: nobody writes, replaces, renames or deletes it now.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
    // The cause matters: a sharing violation shows that the open handle keeps the writer out, not
    // the file's access rights, which this same user would pass.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    // Should the open succeed after all, the stray handle would also disturb the delete and rename
    // checks that follow.
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileW(path.c_str(), (path + L".old").c_str()));
    // This open shares reading only, so it would fail if any handle with write access were still
    // open. It thus also shows that the handle used for writing is gone once Verify has returned.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, reader) << "reading it stays possible, as starting it needs";
    // Left open, this handle would keep the file from being deleted at the end of the block.
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  }
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(exists(folder));
}

TEST_F(InstallerFileTest, SizeAndHashMustBeThoseOfTheManifest) {
  const std::string content = "MZ installer bytes";
  struct Case {
    std::uint64_t size;
    std::string hashedContent;
    VerifyOutcome outcome;
  };
  // The content is 18 bytes. 19 and 17 come with the right hash, so only the size can be at fault;
  // the last row has the right size and differs in its final letter, so only the hash can.
  const Case cases[] = {
      {content.size() + 1, content, VerifyOutcome::WrongSize},
      {content.size() - 1, content, VerifyOutcome::WrongSize},
      {content.size(), "MZ installer byteZ", VerifyOutcome::WrongHash},
  };
  for (const Case& c : cases) {
    InstallerFile file;
    DWORD error = 0;
    ASSERT_TRUE(file.Create(L"PerimoSetup.exe", error));
    ASSERT_TRUE(file.Write(content.data(), content.size()));
    EXPECT_EQ(c.outcome, file.Verify(c.size, digestOf(c.hashedContent)));
  }
}

TEST_F(InstallerFileTest, EachDownloadGetsAFreshFolder) {
  // Both live at the same time and use the same file name, so a shared folder would show up as a
  // clash.
  InstallerFile first, second;
  DWORD error = 0;
  ASSERT_TRUE(first.Create(L"PerimoSetup.exe", error));
  ASSERT_TRUE(second.Create(L"PerimoSetup.exe", error));
  EXPECT_NE(first.Folder(), second.Folder());
  DWORD startError = 0;
  EXPECT_FALSE(first.Start(startError)) << "an unverified file is never started";
}

// The SIDs and rights of a DACL's entries, as "SID=mask" texts.
std::vector<std::wstring> entriesOf(PACL dacl) {
  std::vector<std::wstring> entries;
  // A null DACL gives an empty list, just as an empty one does, although null lets everybody in
  // and empty nobody. Callers therefore check for null first.
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    wchar_t* sid = nullptr;
    // SidStart is the first part of the SID itself, stored inside the entry, so its address serves
    // as the PSID.
    ConvertSidToStringSidW(&allowed->SidStart, &sid);
    wchar_t mask[16];
    swprintf(mask, 16, L"%lx", allowed->Mask);
    // Both words take six characters with their space. The test below cuts the SID out at position
    // 6 and relies on that.
    entries.push_back(std::wstring(allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE ? L"allow " : L"other ") +
                      (sid ? sid : L"?") + L"=" + mask);
    // ConvertSidToStringSidW allocates the text and leaves it to the caller to free with
    // LocalFree, which accepts null as well.
    LocalFree(sid);
  }
  return entries;
}

// Owner and user can differ: in an elevated process the token's owner is often the Administrators
// group, while the user stays the person's account.
std::wstring tokenSid(TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  // Receives the structure and behind it the SID its pointer leads to. The SID is valid only as
  // long as this buffer, so it is turned into text before returning.
  char buffer[256];
  DWORD size = 0;
  GetTokenInformation(token, kind, buffer, sizeof buffer, &size);
  CloseHandle(token);
  // Every kind other than TokenOwner is read as TOKEN_USER, so call this with TokenOwner or
  // TokenUser only.
  PSID sid = kind == TokenOwner ? reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner
                                : reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(sid, &text);
  std::wstring result = text ? text : L"";
  LocalFree(text);
  return result;
}

TEST(DownloadFolder, OnlyTheTokensOwnerAndSystem) {
  DWORD error = 0;
  framework::unique_hlocal descriptor = DownloadFolderSecurity(error);
  ASSERT_TRUE(descriptor) << error;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the temporary folder";
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted));
  // A DACL that is present but null grants everybody full access, so both are required.
  ASSERT_TRUE(present && dacl);
  // The lists are compared in order, the owner's entry first. 1f01ff is FILE_ALL_ACCESS and
  // S-1-5-18 the local system account. A third entry of any kind would fail the comparison.
  const std::vector<std::wstring> expected = {L"allow " + tokenSid(TokenOwner) + L"=1f01ff", L"allow S-1-5-18=1f01ff"};
  EXPECT_EQ(expected, entriesOf(dacl));
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    // Compared for equality, so an inherit-only flag would fail too: the entries have to hold for
    // the folder itself as well as for what is created in it.
    EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, static_cast<ACE_HEADER*>(ace)->AceFlags)
        << "the installer inside gets the same entries";
  }

  // The folder as the system gives it back. Wine keeps no security descriptor of a file: it answers
  // with entries made from the Unix mode, which it set from this DACL (the owner's entry becomes the
  // user's). Either way nobody else is let in: no Everyone, no Users, no Authenticated Users.
  std::wstring folder = CreateDownloadFolder(error);
  ASSERT_FALSE(folder.empty()) << error;
  PSECURITY_DESCRIPTOR stored = nullptr;
  PACL storedDacl = nullptr;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &storedDacl, nullptr, &stored));
  // storedDacl points into this one allocation, so only the descriptor is freed, and only after
  // the last use of the DACL.
  framework::unique_hlocal storedOwner(stored);
  ASSERT_TRUE(storedDacl) << "a DACL, not none (which would let everybody in)";
  const std::wstring allowed[] = {tokenSid(TokenOwner), tokenSid(TokenUser), L"S-1-5-18"};
  for (const std::wstring& entry : entriesOf(storedDacl)) {
    // For "allow S-1-5-18=1f01ff" the equals sign is at 14, so 8 characters from position 6 are
    // taken: S-1-5-18.
    std::wstring sid = entry.substr(6, entry.find(L'=') - 6);
    EXPECT_NE(std::end(allowed), std::find(std::begin(allowed), std::end(allowed), sid))
        << std::string(entry.begin(), entry.end());
  }
  // CreateDownloadFolder hands back just a path, so the test removes the folder itself.
  // RemoveDirectoryW succeeds only on an empty one.
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
}

// A temporary folder of the test's own, as TMP and TEMP name it for GetTempPathW.
class ScratchTemp : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    saved_ = temp;
    // The process id keeps test programs running side by side apart. The backslash at the end lets
    // names be appended directly.
    root_ = saved_ + L"perimo-core-test-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    // GetTempPathW looks at TMP before TEMP. With both set, the updater's code in this process
    // works in root_ and cannot touch the user's real leftovers.
    SetEnvironmentVariableW(L"TMP", root_.c_str());
    SetEnvironmentVariableW(L"TEMP", root_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"TMP", saved_.c_str());
    SetEnvironmentVariableW(L"TEMP", saved_.c_str());
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((root_ + L"*").c_str(), &found);
    while (search != INVALID_HANDLE_VALUE) {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") {
        std::wstring path = root_ + name;
        // Only these two file names are cleared, and a folder with anything else in it stays. A
        // test that gives makeFolder another name has to add it here.
        DeleteFileW((path + L"\\setup.exe").c_str());
        DeleteFileW((path + L"\\keep.txt").c_str());
        // RemoveDirectoryW also takes away a link to a folder without touching its target;
        // DeleteFileW is for plain files lying in the root.
        if (!RemoveDirectoryW(path.c_str())) DeleteFileW(path.c_str());
      }
      if (!FindNextFileW(search, &found)) {
        FindClose(search);
        break;
      }
    }
    RemoveDirectoryW(root_.c_str());
  }
  // An ASSERT in here ends only this helper, not the test that called it, though the test still
  // counts as failed.
  void makeFolder(const std::wstring& name, const char* file = "setup.exe") {
    ASSERT_TRUE(CreateDirectoryW((root_ + name).c_str(), nullptr));
    std::wstring path = root_ + name + L"\\" + std::wstring(file, file + strlen(file));
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    // Closed at once, or the clean-up would take the folder for one still in use.
    CloseHandle(handle);
  }
  bool exists(const std::wstring& name) const {
    return GetFileAttributesW((root_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::wstring saved_, root_;
};

TEST_F(ScratchTemp, LeftoverDownloadsGoAtTheNextLookUnlessStillInUse) {
  // The prefix with exactly 16 hex digits is the form of name the updater makes. The two names
  // with keep.txt miss it, one by its letters and one by a 17th digit.
  makeFolder(L"perimo-update-0123456789abcdef");  // an installer that has ended
  makeFolder(L"perimo-update-fedcba9876543210");  // one that still runs
  // Stands in for a running installer: without FILE_SHARE_DELETE this handle blocks deletion, as
  // Windows does for a program that is running.
  HANDLE running = CreateFileW((root_ + L"perimo-update-fedcba9876543210\\setup.exe").c_str(), GENERIC_READ,
                               FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, running);
  makeFolder(L"perimo-update-notes", "keep.txt");              // not a name the updater makes
  makeFolder(L"perimo-update-0123456789abcdef0", "keep.txt");  // nor this
  // A link of a download folder's name into a folder of the user's: removed, never followed.
  makeFolder(L"documents", "keep.txt");
  // Creating a link needs a privilege or developer mode that the account may lack, so failure is
  // no error here and only skips the check on the link below.
  bool linked = CreateSymbolicLinkW((root_ + L"perimo-update-00000000000000aa").c_str(), (root_ + L"documents").c_str(),
                                    SYMBOLIC_LINK_FLAG_DIRECTORY);

  RemoveLeftoverDownloads();
  EXPECT_FALSE(exists(L"perimo-update-0123456789abcdef"));
  // One folder that cannot be removed must neither lose its file nor stop the clean-up of the
  // others.
  EXPECT_TRUE(exists(L"perimo-update-fedcba9876543210\\setup.exe"));
  CloseHandle(running);
  EXPECT_TRUE(exists(L"perimo-update-notes\\keep.txt"));
  EXPECT_TRUE(exists(L"perimo-update-0123456789abcdef0\\keep.txt"));
  // Following the link would have emptied this folder, whose own name does not match and which
  // therefore has to keep its file.
  EXPECT_TRUE(exists(L"documents\\keep.txt"));
  if (linked) {
    EXPECT_FALSE(exists(L"perimo-update-00000000000000aa"));
  }

  RemoveLeftoverDownloads();  // the next time, once it has ended
  EXPECT_FALSE(exists(L"perimo-update-fedcba9876543210"));
}

}  // namespace
