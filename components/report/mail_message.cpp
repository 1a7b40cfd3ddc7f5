#include "components/report/mail_message.h"

#include "components/report/text_encoding.h"
#include "components/report/text_format.h"

namespace report {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Header text without anything that could end the header line.
std::wstring OneLine(std::wstring_view text) {
  std::wstring out;
  for (wchar_t c : KeepXmlCharacters(text)) out += (c < 0x20) ? L' ' : c;
  return out;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  return true;
}

// RFC 5322 wants header lines of at most 78 characters (and allows no more than 998).
constexpr size_t kHeaderLineLength = 78;

// Plain ASCII as it is when the header fits on its line; anything else (a long product name, say) as
// RFC 2047 encoded words, each short enough for a folded line of its own.
std::string HeaderText(std::string_view header, std::wstring_view text) {
  std::string utf8 = ToUtf8(OneLine(text));
  if (IsAscii(utf8) && header.size() + 2 + utf8.size() <= kHeaderLineLength) return utf8;
  std::string out;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = start + 39 < utf8.size() ? start + 39 : utf8.size();
    // Never split a UTF-8 sequence between two encoded words.
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(utf8).substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

// Each byte as itself where RFC 2231 allows it, else as %XX; one entry per byte.
std::vector<std::string> PercentEncoded(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> out;
  for (char c : utf8) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' || u == '-' ||
        u == '_') {
      out.emplace_back(1, c);
    } else {
      out.push_back({'%', kHex[u >> 4], kHex[u & 15]});
    }
  }
  return out;
}

// The Content-Disposition header of an attachment: its file name as quoted ASCII when that fits on
// the line, else in the RFC 2231 form, cut into numbered continuations of a line each when long.
std::string ContentDisposition(std::wstring_view name) {
  const std::string head = "Content-Disposition: attachment;";
  std::string utf8 = ToUtf8(OneLine(name));
  bool plain = IsAscii(utf8) && utf8.find_first_of("\"\\") == std::string::npos;
  std::string quoted = " filename=\"" + utf8 + "\"";
  if (plain && head.size() + quoted.size() <= kHeaderLineLength) return head + quoted;
  std::vector<std::string> bytes = PercentEncoded(utf8);
  std::string whole = " filename*=UTF-8''";
  for (const std::string& b : bytes) whole += b;
  if (head.size() + whole.size() <= kHeaderLineLength) return head + whole;
  std::string out = head;
  size_t next = 0;
  for (int part = 0; next < bytes.size(); ++part) {
    std::string line = "\r\n filename*" + std::to_string(part) + "*=" + (part == 0 ? "UTF-8''" : "");
    // A %XX triplet stays in one piece.
    while (next < bytes.size() && line.size() + bytes[next].size() + 1 <= kHeaderLineLength) line += bytes[next++];
    out += line + (next < bytes.size() ? ";" : "");
  }
  return out;
}

}  // namespace

bool IsPlainMailAddress(std::wstring_view address) {
  if (address.size() > 254) return false;
  size_t at = address.find(L'@');
  if (at == std::wstring_view::npos || at == 0 || at + 1 >= address.size()) return false;
  if (address.find(L'@', at + 1) != std::wstring_view::npos) return false;
  for (wchar_t c : address) {
    if (c <= 0x20 || c >= 0x7F) return false;
    if (std::wstring_view(L"<>()[],;:\\\"").find(c) != std::wstring_view::npos) return false;
  }
  std::wstring_view domain = address.substr(at + 1);
  return domain.front() != L'.' && domain.back() != L'.' && domain.find(L"..") == std::wstring_view::npos;
}

std::string Base64Lines(std::string_view bytes) {
  std::string encoded = Base64(bytes);
  std::string out;
  for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
  return out;
}

std::string MailDate(const SYSTEMTIME& utc) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return std::string(kDays[utc.wDayOfWeek % 7]) + ", " + Decimal(utc.wDay, 2) + " " + kMonths[(utc.wMonth + 11) % 12] +
         " " + Decimal(utc.wYear, 4) + " " + Decimal(utc.wHour, 2) + ":" + Decimal(utc.wMinute, 2) + ":" +
         Decimal(utc.wSecond, 2) + " +0000";
}

std::string ComposeMail(const MailMessage& message) {
  const std::string boundary = "=_report_" + message.messageId.substr(0, message.messageId.find('@'));
  std::string to = ToUtf8(message.to);
  std::string mail;
  mail += "From: " + to + "\r\n";
  mail += "To: " + to + "\r\n";
  mail += "Subject: " + HeaderText("Subject", message.subject) + "\r\n";
  mail += "Date: " + message.date + "\r\n";
  mail += "Message-ID: <" + message.messageId + ">\r\n";
  // Mail programs open a file marked so as a message ready to be sent.
  mail += "X-Unsent: 1\r\n";
  mail += "MIME-Version: 1.0\r\n";
  mail += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
  mail += "\r\n";
  mail += "This is a multi-part message in MIME format.\r\n";
  mail += "\r\n--" + boundary + "\r\n";
  mail += "Content-Type: text/plain; charset=UTF-8\r\n";
  mail += "Content-Transfer-Encoding: base64\r\n\r\n";
  mail += Base64Lines(ToUtf8(message.body));
  for (const MailAttachment& attachment : message.attachments) {
    mail += "\r\n--" + boundary + "\r\n";
    mail += "Content-Type: " + attachment.contentType + "\r\n";
    mail += "Content-Transfer-Encoding: base64\r\n";
    mail += ContentDisposition(attachment.name) + "\r\n\r\n";
    mail += Base64Lines(attachment.bytes);
  }
  mail += "\r\n--" + boundary + "--\r\n";
  return mail;
}

}  // namespace report
