// The folder a download goes to: "perimo-update-<16 random hexadecimal digits>" in the user's
// temporary folder, made fresh for each download with a DACL of its own (the token's owner and SYSTEM,
// nothing inherited), so that no other account can open, add or replace anything in it. Folders that
// earlier downloads left behind (an installer that was started, a process that ended midway) are
// removed at the next look at the feed.
#pragma once

#include <windows.h>

#include <string>

#include "framework/unique_resource.h"

namespace tvrupdate {

inline constexpr wchar_t kDownloadFolderPrefix[] = L"perimo-update-";

// The security descriptor every download folder is made with, or none (with the system's error).
framework::unique_hlocal DownloadFolderSecurity(DWORD& error);

// Makes a fresh download folder in the user's temporary folder; its full path without a trailing
// backslash, or an empty text with the system's error.
std::wstring CreateDownloadFolder(DWORD& error);

// Removes the download folders earlier downloads left in the user's temporary folder: those whose
// files are no longer in use. Only plain files directly inside are deleted; a link of that name is
// removed itself, never followed.
void RemoveLeftoverDownloads();

}  // namespace tvrupdate
