#include "components/report/mail_delivery.h"

#include <objbase.h>

#include <cstdio>
#include <vector>

#include "components/report/atomic_file.h"
#include "components/report/file_names.h"
#include "components/report/mail_message.h"
#include "framework/unique_resource.h"

namespace report {
namespace {

// Simple MAPI's wide-character structures and entry point, as mapi.h of the Windows SDK declares
// them (the MinGW headers have only the ANSI forms).
struct MapiRecipDescW {
  ULONG ulReserved;
  ULONG ulRecipClass;
  PWSTR lpszName;
  PWSTR lpszAddress;
  ULONG ulEIDSize;
  LPVOID lpEntryID;
};
struct MapiFileDescW {
  ULONG ulReserved;
  ULONG flFlags;
  ULONG nPosition;
  PWSTR lpszPathName;
  PWSTR lpszFileName;
  LPVOID lpFileType;
};
struct MapiMessageW {
  ULONG ulReserved;
  PWSTR lpszSubject;
  PWSTR lpszNoteText;
  PWSTR lpszMessageType;
  PWSTR lpszDateReceived;
  PWSTR lpszConversationID;
  ULONG flFlags;
  MapiRecipDescW* lpOriginator;
  ULONG nRecipCount;
  MapiRecipDescW* lpRecips;
  ULONG nFileCount;
  MapiFileDescW* lpFiles;
};
using MapiSendMailW = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR uiParam, MapiMessageW* message, ULONG flags,
                                     ULONG reserved);
constexpr ULONG kMapiTo = 1;

// Windows' rule for "a mail client is installed": a default client is named under Clients\Mail.
bool MailClientInstalled() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    wchar_t name[256] = {};
    DWORD size = sizeof name;
    if (RegGetValueW(root, L"Software\\Clients\\Mail", nullptr, RRF_RT_REG_SZ, nullptr, name, &size) ==
            ERROR_SUCCESS &&
        name[0] != L'\0') {
      return true;
    }
  }
  return false;
}

framework::unique_hmodule LoadSystemMapi() {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  // A full path: the current folder must never supply the mail library.
  std::wstring path = std::wstring(folder, length) + L"\\mapi32.dll";
  return framework::unique_hmodule(LoadLibraryW(path.c_str()));
}

// No dialog and no logon prompt: either the client sends it as it is, or the outbox takes it.
bool SendThroughMapi(const Delivery& delivery, const std::vector<std::wstring>& files, const std::wstring& subject,
                     const std::wstring& body) {
  if (!MailClientInstalled()) return false;
  framework::unique_hmodule mapi = LoadSystemMapi();
  if (!mapi) return false;
  auto send = reinterpret_cast<MapiSendMailW>(GetProcAddress(mapi.get(), "MAPISendMailW"));
  if (!send) return false;
  std::wstring address = L"SMTP:" + delivery.address;
  std::wstring recipientName = delivery.address;
  std::vector<std::wstring> paths = files, names;
  for (const std::wstring& path : files) names.emplace_back(FileNameOf(path));
  std::vector<MapiFileDescW> descriptions;
  for (size_t i = 0; i < paths.size(); ++i) {
    descriptions.push_back({0, 0, static_cast<ULONG>(-1), paths[i].data(), names[i].data(), nullptr});
  }
  std::wstring subjectText = subject, bodyText = body;
  MapiRecipDescW recipient{0, kMapiTo, recipientName.data(), address.data(), 0, nullptr};
  MapiMessageW message{};
  message.lpszSubject = subjectText.data();
  message.lpszNoteText = bodyText.data();
  message.nRecipCount = 1;
  message.lpRecips = &recipient;
  message.nFileCount = static_cast<ULONG>(descriptions.size());
  message.lpFiles = descriptions.data();
  ULONG result = send(0, 0, &message, 0, 0);
  if (result != 0) printf("MAPISendMailW: %lu, report goes to the outbox\n", result);
  return result == 0;
}

std::string ContentTypeOf(std::wstring_view fileName) {
  std::wstring pdf = WithExtension(fileName, L".pdf");
  if (CompareStringOrdinal(pdf.c_str(), -1, std::wstring(fileName).c_str(), -1, TRUE) == CSTR_EQUAL) {
    return "application/pdf";
  }
  std::wstring xml = WithExtension(fileName, L".xml");
  if (CompareStringOrdinal(xml.c_str(), -1, std::wstring(fileName).c_str(), -1, TRUE) == CSTR_EQUAL) {
    return "application/xml";
  }
  return "application/octet-stream";
}

std::string NewMessageId() {
  GUID guid{};
  CoCreateGuid(&guid);
  char text[80];
  snprintf(text, sizeof text, "%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x@report.invalid",
           static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
           guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

DWORD EnsureFolder(const std::wstring& folder) {
  if (CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
  DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS) return error;
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
  return ERROR_SUCCESS;
}

HRESULT WriteToOutbox(const Delivery& delivery, std::vector<MailAttachment> attachments, const std::wstring& subject,
                      const std::wstring& body, const ComponentOptions& options, std::wstring* outboxFile) {
  std::wstring folder = OutboxFolderFor(delivery.reportPath, options);
  if (DWORD error = EnsureFolder(folder); error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);

  SYSTEMTIME now{};
  GetSystemTime(&now);
  MailMessage message;
  message.to = delivery.address;
  message.subject = subject;
  message.body = body;
  message.attachments = std::move(attachments);
  message.date = MailDate(now);
  message.messageId = NewMessageId();
  std::string mail = ComposeMail(message);

  std::wstring stem = WithExtension(FileNameOf(delivery.reportPath), L"");
  // A new file every time: an earlier message for the same report is still waiting to be sent.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::wstring name = stem + (attempt == 1 ? L"" : L" (" + std::to_wstring(attempt) + L")") + L".eml";
    std::wstring path = folder + L"\\" + name;
    DWORD error = WriteFileAtomically(path, mail, ExistingFile::Keep);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) continue;
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    if (outboxFile) *outboxFile = path;
    return S_OK;
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

}  // namespace

std::wstring OutboxFolderFor(const std::wstring& reportPath, const ComponentOptions& options) {
  if (!options.outboxFolder.empty()) return options.outboxFolder;
  return std::wstring(FolderOf(reportPath)) + L"\\Outbox";
}

// The file the program names, and the saved XML report as well when that file is its PDF twin: the
// certificate names the report's digest, so the two belong together.
std::vector<std::wstring> FilesToSend(const std::wstring& reportPath) {
  std::vector<std::wstring> files{reportPath};
  std::wstring xml = WithExtension(reportPath, L".xml");
  bool isTwin = ContentTypeOf(reportPath) == "application/pdf";
  if (isTwin && GetFileAttributesW(xml.c_str()) != INVALID_FILE_ATTRIBUTES) files.push_back(xml);
  return files;
}

HRESULT DeliverReport(const Delivery& request, const ComponentOptions& options, std::wstring* outboxFile) {
  if (request.address.empty()) return S_OK;
  if (!IsPlainMailAddress(request.address)) return E_INVALIDARG;
  Delivery delivery = request;
  delivery.reportPath = FullPathOf(request.reportPath);
  if (delivery.reportPath.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::vector<std::wstring> files = FilesToSend(delivery.reportPath);
  std::vector<MailAttachment> attachments;
  for (const std::wstring& file : files) {
    MailAttachment attachment{std::wstring(FileNameOf(file)), {}, ContentTypeOf(file)};
    if (!ReadWholeFile(file, attachment.bytes)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    attachments.push_back(std::move(attachment));
  }
  std::wstring fileName(FileNameOf(delivery.reportPath));
  std::wstring subject = delivery.productName + L" erasure report " + fileName;
  std::wstring body = L"The erasure report " + fileName + L" of " + delivery.productName + L" is attached.\r\n";
  if (SendThroughMapi(delivery, files, subject, body)) return S_OK;
  return WriteToOutbox(delivery, std::move(attachments), subject, body, options, outboxFile);
}

}  // namespace report
