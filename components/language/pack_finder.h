// Finding the language packs of a folder: a pack is accepted when its file carries this program's
// major version and it names itself (a code that fits the caller's table, and a display name).
#pragma once

#include <string>
#include <vector>

namespace tvrlanguage {

struct AcceptedPack {
  std::wstring code;
  std::wstring name;
  std::wstring path;
  std::wstring version;  // "major.minor" of the pack file
};

// The accepted packs among the files of `folder` (ending with a backslash) that match `pattern`,
// ordered by file name. None for a missing folder or a program version that does not start with a
// number.
std::vector<AcceptedPack> FindPacks(const wchar_t* folder, const wchar_t* pattern, const wchar_t* programVersion);

}  // namespace tvrlanguage
