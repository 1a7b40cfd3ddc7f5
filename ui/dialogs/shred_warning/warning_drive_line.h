// The line of the shred warning that names the disk about to be erased, so that the operator sees which
// stick will be destroyed before confirming: name, size, serial number and drive letters, in the
// language pack's wording ("shred_warning_drive" with the places {name}, {size}, {serial} and
// {letters}).
#pragma once

#include <functional>
#include <string>

#include "discovery/drive_identity.h"

namespace ui {

// `text` gives a language text by key (empty for a missing key). `letters` are the disk's volume letters,
// A to Z.
std::wstring WarningDriveLine(const discovery::DriveIdentity& drive, const std::string& letters,
                              const std::function<std::wstring(const wchar_t* key)>& text);

}  // namespace ui
