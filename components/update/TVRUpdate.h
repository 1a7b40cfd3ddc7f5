/* TVRUpdate.dll, the updater: looks for a newer version of the program in a feed that an administrator
 * configured, checks that the feed's manifest is signed with the configured key, downloads the
 * installer, checks its size and SHA-256 and starts it. Both exports use the stdcall convention and
 * are exported under their undecorated names in the 64-bit and the 32-bit DLL. README.md beside this
 * header describes the feed, the settings and the release tool. */
#ifndef TVRUPDATE_H
#define TVRUPDATE_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Modes of TVRUpdate. */
enum TVRUpdateMode {
  TVRUPDATE_MODE_INSTALL = 0, /* find, download, verify and start the newer installer */
  TVRUPDATE_MODE_CHECK = 1    /* only answer whether a newer version is offered; never shows anything */
};

/* Answers of TVRUpdate. */
enum TVRUpdateAnswer {
  TVRUPDATE_NOTHING = 0,           /* mode 1: nothing newer, or the feed cannot be used; mode 0: not started */
  TVRUPDATE_INSTALLER_STARTED = 1, /* mode 0: the verified installer runs; the program should close */
  TVRUPDATE_AVAILABLE = 2          /* mode 1: the feed offers a newer version of this product */
};

/* reserved and reserved2 are 0. programFolder is the program's folder (not used). productNumber is
 * "0x" and eight hexadecimal digits. productName names the settings key (see README.md) and is the
 * caption of every message. version is the program's "major.minor.build.revision". Mode 1 returns
 * within a few seconds whatever the feed does, and answers 0 for every problem; mode 0 tells the
 * operator in a message box why it did not start an installer. Call it on a thread with a message
 * loop (the program's window thread): mode 0 shows a progress window with Cancel owned by the
 * thread's active window. */
int __stdcall TVRUpdate(int reserved, const wchar_t* programFolder, const wchar_t* productNumber,
                        const wchar_t* productName, const wchar_t* version, int mode, int reserved2);
typedef int(__stdcall* TVRUpdateFn)(int reserved, const wchar_t* programFolder, const wchar_t* productNumber,
                                    const wchar_t* productName, const wchar_t* version, int mode, int reserved2);

/* Why mode 0 did not start an installer: handed to a prompt handler with the message. */
enum TVRUpdateReason {
  TVRUPDATE_REASON_NO_FEED = 1,              /* no "FeedUrl" set */
  TVRUPDATE_REASON_FEED_NOT_ALLOWED = 2,     /* "FeedUrl" is no https://, http://localhost or folder address */
  TVRUPDATE_REASON_NO_PUBLIC_KEY = 3,        /* no "FeedPublicKey", or not an uncompressed P-256 point */
  TVRUPDATE_REASON_BAD_ARGUMENTS = 4,        /* the program's version or product number cannot be read */
  TVRUPDATE_REASON_FEED_UNREACHABLE = 5,     /* the manifest cannot be read */
  TVRUPDATE_REASON_BAD_SIGNATURE = 6,        /* the signature is missing or does not match the key */
  TVRUPDATE_REASON_INVALID_MANIFEST = 7,     /* signed, but not a manifest of the expected form */
  TVRUPDATE_REASON_OTHER_PRODUCT = 8,        /* signed for another product number */
  TVRUPDATE_REASON_UP_TO_DATE = 9,           /* the offered version is not newer than the program's */
  TVRUPDATE_REASON_DOWNLOAD_FAILED = 10,     /* the installer cannot be read from the feed or saved */
  TVRUPDATE_REASON_VERIFICATION_FAILED = 11, /* the installer's size or SHA-256 differs from the manifest */
  TVRUPDATE_REASON_START_FAILED = 12,        /* the verified installer could not be started */
  TVRUPDATE_REASON_INTERNAL_ERROR = 13       /* out of memory, no worker thread or window */
};

/* Prompt handler: receives every message mode 0 would show in a message box (flags as MessageBoxW)
 * and returns the button that answers it. */
typedef int(__stdcall* TVRUpdatePromptFn)(void* context, int reason, const wchar_t* text, const wchar_t* caption,
                                          unsigned int flags);

/* Installs a prompt handler for as long as the DLL stays loaded (none restores message boxes). For
 * tests and for hosts that show messages their own way; the program does not call it. */
void __stdcall TVRUpdateSetPromptHandler(TVRUpdatePromptFn handler, void* context);
typedef void(__stdcall* TVRUpdateSetPromptHandlerFn)(TVRUpdatePromptFn handler, void* context);

#ifdef __cplusplus
}

namespace tvrupdate {

inline constexpr wchar_t kLibraryFileName[] = L"TVRUpdate.dll";
inline constexpr char kExportName[] = "TVRUpdate";

/* The settings: HKEY_LOCAL_MACHINE (64-bit view), "Software\" kCompanySegment "\" productName
 * "\Settings\Update", the program's own update key. */
inline constexpr wchar_t kCompanySegment[] = L"Tavrin Security";
inline constexpr wchar_t kUpdateSubKey[] = L"\\Settings\\Update";
inline constexpr wchar_t kFeedUrlValue[] = L"FeedUrl";
inline constexpr wchar_t kFeedPublicKeyValue[] = L"FeedPublicKey";

/* The two files every feed holds. */
inline constexpr wchar_t kManifestName[] = L"perimo-update.json";
inline constexpr wchar_t kSignatureName[] = L"perimo-update.json.sig";

}  // namespace tvrupdate
#endif

#endif /* TVRUPDATE_H */
