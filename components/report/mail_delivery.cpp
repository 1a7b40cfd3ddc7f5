#include "components/report/mail_delivery.h"

#include <objbase.h>

#include <vector>

#include "components/report/atomic_file.h"
#include "components/report/file_names.h"
#include "components/report/mail_message.h"
#include "components/report/report_name_lock.h"
#include "components/report/text_format.h"
#include "components/report/trace.h"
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

constexpr wchar_t kMailClients[] = L"Software\\Clients\\Mail";

std::wstring RegistryText(HKEY root, const std::wstring& key, const wchar_t* name) {
  wchar_t text[MAX_PATH * 2] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  // REG_EXPAND_SZ paths ("%ProgramFiles%\\...") come expanded.
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return {};
  }
  return text;
}

// The Simple MAPI library of the default mail client, as the system's mapi32.dll finds it: the client
// that Software\Clients\Mail names (the user's choice first), and its DLLPathEx or DLLPath. Empty when
// no client is installed, or its library is not there (mapi32 would then ask the user with a message
// box, which the component must never show).
std::wstring MailClientLibrary() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    std::wstring client = RegistryText(root, kMailClients, nullptr);
    if (client.empty()) continue;
    const std::wstring key = std::wstring(kMailClients) + L"\\" + client;
    for (const wchar_t* value : {L"DLLPathEx", L"DLLPath"}) {
      std::wstring library = RegistryText(HKEY_LOCAL_MACHINE, key, value);
      if (!library.empty() && GetFileAttributesW(library.c_str()) != INVALID_FILE_ATTRIBUTES) return library;
    }
    return {};
  }
  return {};
}

// A client that cannot carry the attachments must not take the report: it would answer "sent" for a
// message without it. Wine's own client is one: it hands the message to the browser as a mailto: link,
// which holds no files.
bool CarriesAttachments(const std::wstring& library) {
  std::wstring_view name = FileNameOf(library);
  return CompareStringOrdinal(name.data(), static_cast<int>(name.size()), L"winemapi.dll", -1, TRUE) != CSTR_EQUAL;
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
  const std::wstring library = MailClientLibrary();
  if (library.empty()) return false;
  if (!CarriesAttachments(library)) {
    Trace(L"the mail client cannot carry attachments, the report goes to the outbox: ", library);
    return false;
  }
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
  if (result != 0) Trace(L"MAPISendMailW failed, the report goes to the outbox: ", WideDecimal(result));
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
  std::string id = Hex(guid.Data1, 8, false) + Hex(guid.Data2, 4, false) + Hex(guid.Data3, 4, false);
  for (unsigned char byte : guid.Data4) id += Hex(byte, 2, false);
  return id + "@report.invalid";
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
  for (int copy = 1; copy <= kMostOutboxCopies; ++copy) {
    std::wstring path = folder + L"\\" + OutboxMessageName(stem, copy);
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
  // The report and its certificate as one save left them, not halfway through the next save.
  ReportNameLock lock;
  if (DWORD error = lock.Acquire(delivery.reportPath)) return HRESULT_FROM_WIN32(error);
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
