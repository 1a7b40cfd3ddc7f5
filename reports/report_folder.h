// The report folder: "LogPath" when it names an absolute folder that exists or can be made, else Logs
// under the user's application-data folder. A folder the program makes for the reports gets a protected
// access list (SYSTEM and Administrators full control, the user who made it modify, other users read),
// so that other users cannot change or remove reports. When the administrator's folder cannot be used
// (empty, relative, or not to be made), the operator is told once per run which folder is used instead.
#pragma once

#include <string>

namespace reports {

// The report folder, ending with a backslash; every missing level of it is created.
std::wstring GetReportFolder();

// Creates every level of `folder` that does not exist yet, the last one with the protected access list;
// failures (a level that exists, a drive root, a share) are ignored.
void CreateFolderLevels(const std::wstring& folder);

// True for "C:\..." and "\\server\share..." (also in the "\\?\" forms): a folder that does not depend
// on the current drive or folder.
bool IsAbsoluteFolder(const std::wstring& folder);

// The access list a created report folder gets, in the security descriptor language, for the user
// with the SID `userSid` ("S-1-5-21-...").
std::wstring ReportFolderAccess(const std::wstring& userSid);

// Lets the next unusable "LogPath" be told again (tests).
void ForgetReportFolderNoticeForTesting();

}  // namespace reports
