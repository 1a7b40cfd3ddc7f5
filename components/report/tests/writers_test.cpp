// What the component writes: the XML layout, the PDF structure and content, the mail file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "components/report/certificate.h"
#include "components/report/mail_message.h"
#include "components/report/pdf_writer.h"
#include "components/report/sha256.h"
#include "components/report/text_encoding.h"
#include "components/report/xml_writer.h"

namespace {

using report::ReportDocument;

// Feeds small, hand-made inputs to the writers and checks their output as text. Report trees built
// in a ReportDocument go to the XML writer and to CertificatePage, PdfPage values go to the PDF
// writer, and MailMessage values go to ComposeMail. Where a format encodes its content, the tests
// read it back themselves: they follow PDF offsets to the objects and decode base64 and
// percent-encoding, so the comparison does not depend on the writer's own code.
TEST(XmlWriter, WritesTheDocumentedLayout) {
  ReportDocument document;
  document.SetProduct(L"Perimo", L"3.1.0.27");
  std::wstring root = document.HandleOf(ReportDocument::kRoot), disk, os;
  ASSERT_EQ(document.AddValue(root, L"uint", L"erasure_id", L"1"), S_OK);
  ASSERT_EQ(document.AddChild(root, L"disk", disk), S_OK);
  ASSERT_EQ(document.AddValue(disk, L"string", L"serial", L""), S_OK);
  ASSERT_EQ(document.GetSection(L"operating_system", os), S_OK);

  // Version and time of saving are passed in, which keeps the expected text fixed. An empty value
  // still gets an opening and a closing tag, while a section without children closes itself.
  EXPECT_EQ(report::WriteReportXml(document, {L"3.1.0.27", L"2026-12-20T22:00:00Z"}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<report format=\"1\" product=\"Perimo\" product_version=\"3.1.0.27\" generator=\"Quorvel XML Reports\" "
            "generator_version=\"3.1.0.27\" saved=\"2026-12-20T22:00:00Z\">\n"
            "  <uint name=\"erasure_id\">1</uint>\n"
            "  <node name=\"disk\">\n"
            "    <string name=\"serial\"></string>\n"
            "  </node>\n"
            "  <section name=\"operating_system\"/>\n"
            "</report>\n");
}

// Line breaks and tabs become character references because an XML parser would otherwise normalise
// them, in attributes to plain spaces. Control characters, lone surrogates and U+FFFE have no
// legal form in XML 1.0, not even as a reference, so they are dropped; a complete surrogate pair
// stays.
TEST(XmlWriter, EscapesMarkupAndDropsWhatXmlCannotHold) {
  struct Case {
    std::wstring in, out;
  } const cases[] = {
      {L"a & b < c > d", L"a &amp; b &lt; c &gt; d"},
      {L"\"quoted\" 'single'", L"&quot;quoted&quot; &apos;single&apos;"},
      {L"bell\x0007 nul" + std::wstring(1, L'\0') + L"end", L"bell nulend"},
      {L"line\r\nnext\ttab", L"line&#13;&#10;next&#9;tab"},
      {L"lone \xD800 surrogate \xFFFE", L"lone  surrogate "},
      {L"pair \xD83D\xDE00 kept", L"pair \xD83D\xDE00 kept"},
  };
  for (const Case& c : cases) EXPECT_EQ(report::EscapeXmlText(c.in), c.out);
  // ToUtf8 treats the same lone surrogate differently from EscapeXmlText: it replaces it and does
  // not drop it.
  EXPECT_EQ(report::ToUtf8(L"\u00fc\xD800"), "\xC3\xBC\xEF\xBF\xBD") << "a lone surrogate becomes U+FFFD";
}

TEST(PdfWriter, WritesACrossReferenceTableThatPointsAtEveryObject) {
  report::PdfPage page{L"Erasure certificate", L"Perimo (3.1)", {{L"Drive", {{L"Vendor", L"M\u00fcller \\ (x)"}}}}};
  std::string pdf = report::WriteOnePagePdf(page);
  size_t startxref = pdf.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  // The number after "startxref\n", which is 10 characters long, is the byte offset of the table.
  size_t xref = std::stoul(pdf.substr(startxref + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  for (int object = 1; object <= 8; ++object) {
    // Skips "xref\n" (5 bytes) and a subsection line such as "0 9\n" (4 bytes). Entries are
    // exactly 20 bytes and entry 0 is the head of the free list, so object 3 is read at xref + 9 +
    // 60; the first 10 digits of an entry are its offset.
    size_t offset = std::stoul(pdf.substr(xref + 5 + 4 + 20 * object, 10));
    EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0) << object;
  }
  EXPECT_NE(pdf.find("(M\\374ller \\\\ \\(x\\)) Tj"), std::string::npos) << "WinAnsi letters, escaped delimiters";
  size_t length = std::stoul(pdf.substr(pdf.find("/Length ") + 8));
  size_t streamStart = pdf.find("stream\n") + 7;
  // The stated length must lead exactly to the keyword, so it has to count the bytes of the stream
  // as written, after escaping.
  EXPECT_EQ(pdf.compare(streamStart + length, 9, "endstream"), 0);
}

TEST(PdfWriter, SaysSoWhenThePageCannotHoldEveryEntry) {
  report::PdfPage page{L"Erasure certificate", L"Perimo", {{L"Few", {{L"One", L"1"}}}}};
  EXPECT_EQ(report::WriteOnePagePdf(page).find("Further entries"), std::string::npos);
  // Sixty more lines are more than one page takes; the page with a single entry above shows that
  // the note is not printed regardless.
  page.groups.push_back({L"Many", std::vector<report::PdfLine>(60, report::PdfLine{L"Field", L"value"})});
  std::string pdf = report::WriteOnePagePdf(page);
  EXPECT_NE(pdf.find("(Further entries are in the XML report.) Tj"), std::string::npos);
}

TEST(Certificate, ShowsTheDriveTheMethodItsRoundsAndTheDigest) {
  ReportDocument document;
  document.SetProduct(L"Perimo", L"3.1.0.27");
  std::wstring root = document.HandleOf(ReportDocument::kRoot), disk;
  ASSERT_EQ(document.AddChild(root, L"disk", disk), S_OK);
  ASSERT_EQ(document.AddValue(disk, L"string", L"serial", L"S123"), S_OK);
  ASSERT_EQ(document.AddValue(root, L"string", L"state", L"failed"), S_OK);
  // Only the name of the method is recorded, no number of rounds, so the 35 expected below has to
  // be derived from that name.
  ASSERT_EQ(document.AddValue(root, L"string", L"erasure_standard_name", report::StandardNameOf(6)), S_OK);
  report::PdfPage page = report::CertificatePage({&document, L"r.xml", L"abc123"});
  std::wstring all;
  for (const auto& group : page.groups) {
    // Each entry ends in a line break, so a search that includes it matches the whole value:
    // "Rounds=35\n" would not be found in "Rounds=350\n".
    for (const auto& line : group.lines) all += line.label + L"=" + line.value + L"\n";
  }
  EXPECT_NE(all.find(L"Serial number=S123\n"), std::wstring::npos);
  EXPECT_NE(all.find(L"Rounds=35\n"), std::wstring::npos) << "rounds of the named method";
  EXPECT_EQ(all.find(L"Verification="), std::wstring::npos) << "a read-back the report does not record is not told";
  EXPECT_NE(all.find(L"Method asked for="), std::wstring::npos) << "a failed erasure did not do what its method says";
  EXPECT_NE(all.find(L"Erasure run by=Name _"), std::wstring::npos) << "whoever ran it signs for the run";
  EXPECT_EQ(all.find(L"Sanitised by"), std::wstring::npos) << "nobody signs for a sanitisation that did not happen";
  EXPECT_NE(all.find(L"SHA-256 of r.xml=abc123\n"), std::wstring::npos);
  // Position 0 means that the title opens with the warning, not merely that it contains it.
  EXPECT_EQ(page.title.find(L"NOT ERASED"), 0u);
  EXPECT_EQ(page.titleStyle, report::PdfTitleStyle::Warning);
}

// The fields of a certificate of sanitisation, as the report records them: who, the media's exact
// size with the program's own capacity text, the kind of sanitisation, the whole duration, the tool
// and engine, the signer and the two signature lines; an older report without them says no more than
// it records.
TEST(Certificate, NamesWhoTheMediaTheSanitisationAndTheSigner) {
  ReportDocument document;
  document.SetProduct(L"Perimo", L"3.1.0.27");
  std::wstring root = document.HandleOf(ReportDocument::kRoot), disk, os;
  ASSERT_EQ(document.AddChild(root, L"disk", disk), S_OK);
  ASSERT_EQ(document.AddValue(disk, L"uint", L"capacity", L"16008609792"), S_OK);
  ASSERT_EQ(document.AddValue(root, L"string", L"state", L"Successful"), S_OK);
  ASSERT_EQ(document.AddValue(root, L"string", L"business_name", L"Old Name"), S_OK);
  // Built before the newer fields are added to the same document, so this page shows what an older
  // report yields; the second page below is built from the same tree after they are in.
  report::PdfPage older = report::CertificatePage({&document, L"r.xml", L"abc123"});
  std::wstring all;
  for (const auto& group : older.groups) {
    for (const auto& line : group.lines) all += line.label + L"=" + line.value + L"\n";
  }
  EXPECT_NE(all.find(L"Capacity=16008609792 bytes\n"), std::wstring::npos) << "no unit the report does not give";
  EXPECT_NE(all.find(L"Organisation=Old Name\n"), std::wstring::npos) << "the well-known value stands in";
  EXPECT_EQ(all.find(L"NIST"), std::wstring::npos);
  EXPECT_EQ(all.find(L"thumbprint"), std::wstring::npos) << "no signer, no thumbprint";

  ASSERT_EQ(document.AddValue(disk, L"string", L"capacity_text", L"14.91 GB"), S_OK);
  ASSERT_EQ(document.AddValue(root, L"string", L"sanitization_category", L"Clear"), S_OK);
  ASSERT_EQ(document.AddValue(root, L"string", L"sanitization_technique", L"Overwrite"), S_OK);
  ASSERT_EQ(document.AddValue(root, L"string", L"elapsed_time", L"02:02:05"), S_OK);
  // 93725 s is 26 h (93600 s) and 125 s, hence 26:02:05. The elapsed_time above is the same span
  // with a whole day lost (93725 - 86400 = 7325 s, or 02:02:05), so the expected line shows that
  // the seconds are used.
  ASSERT_EQ(document.AddValue(root, L"uint", L"duration_seconds", L"93725"), S_OK);
  ASSERT_EQ(document.AddValue(root, L"string", L"organisation", L"Acme"), S_OK);
  ASSERT_EQ(document.AddValue(root, L"string", L"asset_number", L"INV-0042"), S_OK);
  ASSERT_EQ(document.AddValue(root, L"string", L"engine_version", L"3.1.0.5"), S_OK);
  ASSERT_EQ(document.GetSection(L"operating_system", os), S_OK);
  ASSERT_EQ(document.AddValue(os, L"string", L"user_name", L"CORP\\jane"), S_OK);
  report::PdfPage page = report::CertificatePage({&document, L"r.xml", L"abc123", L"Perimo station PC", L"0A1B"});
  all.clear();
  for (const auto& group : page.groups) {
    // Headings are included this time, so that an expected text can also pin which group a line
    // stands in and that it comes first there.
    all += L"[" + group.heading + L"]\n";
    for (const auto& line : group.lines) all += line.label + L"=" + line.value + L"\n";
  }
  for (const wchar_t* expected :
       {L"[Sanitised by]\nAccount=CORP\\jane\nOrganisation=Acme\n", L"Asset number=INV-0042\n",
        L"Capacity=16008609792 bytes (14.91 GB)\n", L"NIST SP 800-88 type=Clear (Overwrite)\n",
        L"Duration=26:02:05 (93725 s)\n", L"Tool=Perimo 3.1.0.27, engine 3.1.0.5\n",
        L"Signer's certificate, SHA-1 thumbprint=0A1B\n", L"[Signatures]\nSanitised by=Name _",
        L"Validated by=Name _"}) {
    EXPECT_NE(all.find(expected), std::wstring::npos) << report::ToUtf8(expected);
  }
  EXPECT_EQ(all.find(L"Old Name"), std::wstring::npos) << "the organisation the program names wins";
}

// The empty input covers a message that consists of padding alone. The digest is expected as
// lower-case hex, the form the certificate prints.
TEST(Sha256, MatchesTheKnownDigests) {
  EXPECT_EQ(report::Sha256Hex(""), L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(report::Sha256Hex("abc"), L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Collects six bits per letter and gives out a byte as soon as eight are there. Characters outside
// the alphabet, such as line breaks and the "=" padding, are skipped, and bits left over at the
// end are dropped. For "QQ==", Q is 16, so the buffer holds 16 * 64 + 16 = 1040 in 12 bits;
// shifted right by 4 that is 65, the letter A.
std::string Base64Decode(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    size_t v = kAlphabet.find(c);
    if (v == std::string::npos) continue;
    // Older bits run off the top of the unsigned buffer, which is harmless: at most 12 bits are
    // pending, and the mask below keeps just the byte wanted.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

TEST(MailMessage, IsAMultipartMailWithTheReportAttachedInBase64) {
  std::string attachment(1000, '\0');
  // Since 7 and 256 have no common factor, the 1000 bytes run through every byte value, including
  // NUL, CR and LF.
  for (size_t i = 0; i < attachment.size(); ++i) attachment[i] = static_cast<char>(i * 7);
  report::MailMessage message{
      L"qa@example.com",
      L"Perimo \u00e9dition erasure report\r\nBcc: evil@example.com",
      L"Attached.",
      {{L"r\u00e9port.pdf", attachment, "application/pdf"}, {L"r\u00e9port.xml", "<report/>", "application/xml"}},
      "Sun, 20 Dec 2026 22:40:00 +0000",
      "0123abcd@report.invalid"};
  std::string mail = report::ComposeMail(message);
  // A find anchored at position 0: the mail must begin with these headers. The one address serves
  // as sender and recipient, and the subject is base64, which hides its line break from the
  // header.
  EXPECT_EQ(mail.rfind("From: qa@example.com\r\nTo: qa@example.com\r\nSubject: =?UTF-8?B?", 0), 0u);
  EXPECT_EQ(mail.find("\r\nBcc:"), std::string::npos) << "no header can be injected through the subject";
  EXPECT_NE(mail.find("Date: Sun, 20 Dec 2026 22:40:00 +0000\r\n"), std::string::npos);
  EXPECT_NE(mail.find("filename*=UTF-8''r%C3%A9port.pdf"), std::string::npos);
  // The length is counted without the closing CR LF.
  for (size_t start = 0, end; (end = mail.find("\r\n", start)) != std::string::npos; start = end + 2) {
    EXPECT_LE(end - start, 78u) << "line at " << start;
  }
  size_t body = mail.find("\r\n\r\n", mail.find("Content-Type: application/pdf")) + 4;
  // The attachment runs from the blank line after its part's headers to the line break before the
  // next boundary, which starts with two hyphens.
  std::string encoded = mail.substr(body, mail.find("\r\n--", body) - body);
  EXPECT_EQ(Base64Decode(encoded), attachment);
  EXPECT_NE(mail.find("Content-Type: application/xml"), std::string::npos);
  EXPECT_EQ(mail.substr(mail.size() - 4), "--\r\n") << "the multipart is closed";
}

// The header lines of a mail have room for 78 characters (998 at most): a subject of any length (a
// product name of ten thousand characters) and a long file name beyond ASCII are folded into lines
// of their own and still read back whole.
TEST(MailMessage, FoldsALongSubjectAndALongFileNameIntoShortLines) {
  const std::wstring subject = std::wstring(10000, L'P') + L" erasure report r.pdf";
  const std::wstring name = std::wstring(40, L'\u00e9') + std::wstring(200, L'f') + L".pdf";
  report::MailMessage message{L"qa@example.com",  subject, L"Attached.", {{name, "%PDF", "application/pdf"}},
                              "Sun, 20 Dec 2026", "id@x"};
  std::string mail = report::ComposeMail(message);
  for (size_t start = 0, end; (end = mail.find("\r\n", start)) != std::string::npos; start = end + 2) {
    ASSERT_LE(end - start, 78u) << "line at " << start;
  }
  // The subject: encoded words, one per folded line.
  std::string decoded;
  size_t at = mail.find("Subject: ");
  ASSERT_NE(at, std::string::npos);
  // Stops at the Date header, so only encoded words of the subject are gathered. The prefix
  // "=?UTF-8?B?" is 10 characters long, and each word is decoded by itself because each carries
  // its own base64 padding.
  for (size_t word; (word = mail.find("=?UTF-8?B?", at)) != std::string::npos && word < mail.find("\r\nDate:");) {
    size_t end = mail.find("?=", word + 10);
    decoded += Base64Decode(mail.substr(word + 10, end - word - 10));
    at = end + 2;
  }
  EXPECT_EQ(report::FromUtf8(decoded), subject);
  // The file name: numbered RFC 2231 continuations of percent-encoded UTF-8.
  std::string encoded;
  // Parts must be numbered from 0 without a gap, as the first number not found ends the loop; a
  // lost part would leave the name too short for the comparison at the end.
  for (int part = 0;; ++part) {
    std::string key = " filename*" + std::to_string(part) + "*=";
    size_t start = mail.find(key);
    if (start == std::string::npos) break;
    start += key.size();
    encoded += mail.substr(start, mail.find_first_of(";\r", start) - start);
  }
  // The character set is named once, at the start of the first part; its 7 characters are skipped
  // below.
  ASSERT_EQ(encoded.rfind("UTF-8''", 0), 0u);
  std::string bytes;
  for (size_t i = 7; i < encoded.size(); ++i) {
    bytes += encoded[i] == '%' ? static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16)) : encoded[i];
    if (encoded[i] == '%') i += 2;
  }
  EXPECT_EQ(report::FromUtf8(bytes), name);
}

// The whole string has to be the address: lists, display names and trailing header lines are
// refused, as are an empty side of the @, a second @, an empty label between dots and letters
// beyond ASCII.
TEST(MailMessage, AcceptsOnlyOnePlainAddress) {
  for (const wchar_t* good : {L"qa@example.com", L"first.last+tag@sub.example.org"}) {
    EXPECT_TRUE(report::IsPlainMailAddress(good)) << good;
  }
  for (const wchar_t* bad :
       {L"", L"qa", L"@example.com", L"qa@", L"a@b@c", L"qa@example.com, b@example.com", L"Q A <qa@example.com>",
        L"qa@example.com\r\nBcc: x@y", L"qa@example..com", L"q\u00e4@example.com"}) {
    EXPECT_FALSE(report::IsPlainMailAddress(bad)) << bad;
  }
}

}  // namespace
