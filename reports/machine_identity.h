// Who made a report and where: the computer's name and the user's name ("DOMAIN\user" where the
// system knows one), and the random id of a text-form report.
#pragma once

#include <string>

namespace reports {

// The computer's NetBIOS name; empty when it cannot be read.
std::wstring ComputerNameText();

// The user as "DOMAIN\user" (GetUserNameExW, NameSamCompatible), else the plain user name
// (GetUserNameW), else empty.
std::wstring UserNameText();

// Two numbers from 0 to 32767, drawn from the system's random generator and written one after the
// other: the id of a text-form report.
std::wstring NewReportId();

}  // namespace reports
