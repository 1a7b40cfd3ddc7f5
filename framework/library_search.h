// Where the process looks for a library loaded by name.
#pragma once

namespace framework {

// Libraries loaded by name (the engine, the language library, the report component's helpers) must
// never come from the current directory: only the program's folder, System32 and the folders added
// for the process. Called first thing in a program's entry point. SetDefaultDllDirectories exists from
// Windows 7 with KB2533623 on; where it is missing, taking the current directory out of the search
// order is the next best.
void UseSafeLibrarySearch() noexcept;

}  // namespace framework
