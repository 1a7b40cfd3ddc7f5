// System information for reports: a connection to Windows Management Instrumentation in "ROOT\CIMV2"
// (the text form asks it for the operating system's name), and the system's version text.
//
// WMI's interfaces belong to the multithreaded apartment, so a connection is made on a thread that has
// entered it (each shred worker does) and used and released there. Each report has a connection of its
// own: an interface made in one worker's apartment would be dead once that worker left COM, so sharing
// one between workers cannot be made safe. All WMI use in the process still goes one thread at a time,
// under one lock.
#pragma once

#include <wbemidl.h>

#include <string>

#include "framework/com_ptr.h"

namespace reports {

class WmiConnection {
 public:
  WmiConnection() noexcept = default;
  ~WmiConnection();
  WmiConnection(const WmiConnection&) = delete;
  WmiConnection& operator=(const WmiConnection&) = delete;

  // Connects to "ROOT\CIMV2"; false (with a trace line) when the calling thread is not in the
  // multithreaded apartment or any step fails. Connecting again replaces this object's connection only.
  bool Connect();
  bool IsConnected() const noexcept { return static_cast<bool>(services_); }

  // The value of a property of the instances of a class: the last instance's that has one, as text
  // (an integer in decimal; of a string only the characters from code 11 to 124). Empty when there is
  // none or the query fails; a failed query ends the connection.
  std::wstring QueryProperty(const std::wstring& className, const std::wstring& propertyName);

  // QueryProperty("Win32_OperatingSystem", "Name").
  std::wstring OperatingSystemName() { return QueryProperty(L"Win32_OperatingSystem", L"Name"); }

 private:
  void Release() noexcept;

  framework::com_ptr<IWbemLocator> locator_;
  framework::com_ptr<IWbemServices> services_;
};

// "major.minor.build" of the running system ("0.0.0" when it cannot be read).
std::wstring OsVersionText();

// The operating system's name as the text form shows it: the part before the first "|", without
// white space at both ends.
std::wstring ShortOperatingSystemName(const std::wstring& name);

}  // namespace reports
