// A ready-to-send mail (RFC 5322, MIME multipart) with the report's files attached, as an outbox file.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace report {

struct MailAttachment {
  std::wstring name;        // file name shown to the recipient
  std::string bytes;        // the attached file's bytes
  std::string contentType;  // "application/pdf", "application/xml", ...
};

struct MailMessage {
  std::wstring to;  // a plain address, already checked
  std::wstring subject;
  std::wstring body;
  std::vector<MailAttachment> attachments;
  std::string date;       // RFC 5322 date-time
  std::string messageId;  // without angle brackets
};

std::string ComposeMail(const MailMessage& message);

// True for a single plain mail address (local@domain) with nothing in it that could add a header
// or a second recipient.
bool IsPlainMailAddress(std::wstring_view address);

// Base64 in lines of 76 characters, each ended by CR LF.
std::string Base64Lines(std::string_view bytes);

// RFC 5322 date-time of a UTC time, e.g. "Sun, 20 Dec 2026 22:40:00 +0000".
std::string MailDate(const SYSTEMTIME& utc);

}  // namespace report
