// A stand-in for an installed mail client's Simple MAPI library, which this machine has none of.
// The system's mapi32.dll forwards MAPISendMailW to the library that Software\Clients\Mail names;
// this one records the call and answers what the test asks it to.
#include <windows.h>

#include <string>

namespace {

ULONG g_answer = 0;
LONG g_calls = 0;
ULONG g_files = 0;
std::wstring g_recipient, g_attachment;

// The parts of Simple MAPI's wide-character structures that the stand-in reads (layout of mapi.h).
struct RecipDescW {
  ULONG ulReserved, ulRecipClass;
  PWSTR lpszName, lpszAddress;
  ULONG ulEIDSize;
  LPVOID lpEntryID;
};
struct FileDescW {
  ULONG ulReserved, flFlags, nPosition;
  PWSTR lpszPathName, lpszFileName;
  LPVOID lpFileType;
};
struct MessageW {
  ULONG ulReserved;
  PWSTR lpszSubject, lpszNoteText, lpszMessageType, lpszDateReceived, lpszConversationID;
  ULONG flFlags;
  RecipDescW* lpOriginator;
  ULONG nRecipCount;
  RecipDescW* lpRecips;
  ULONG nFileCount;
  FileDescW* lpFiles;
};

}  // namespace

extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMailW(ULONG_PTR, ULONG_PTR, MessageW* message, ULONG, ULONG) {
  ++g_calls;
  if (message && message->nRecipCount == 1 && message->lpRecips[0].lpszAddress) {
    g_recipient = message->lpRecips[0].lpszAddress;
  }
  if (message) g_files = message->nFileCount;
  if (message && message->nFileCount >= 1 && message->lpFiles[0].lpszPathName) {
    g_attachment = message->lpFiles[0].lpszPathName;
  }
  return g_answer;
}

extern "C" __declspec(dllexport) void FakeMailAnswerWith(ULONG answer) {
  g_answer = answer;
  g_calls = 0;
  g_files = 0;
  g_recipient.clear();
  g_attachment.clear();
}
extern "C" __declspec(dllexport) LONG FakeMailCalls() { return g_calls; }
extern "C" __declspec(dllexport) ULONG FakeMailFileCount() { return g_files; }
extern "C" __declspec(dllexport) const wchar_t* FakeMailRecipient() { return g_recipient.c_str(); }
extern "C" __declspec(dllexport) const wchar_t* FakeMailAttachment() { return g_attachment.c_str(); }
