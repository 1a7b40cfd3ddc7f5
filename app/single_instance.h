// One program per session: a named mutex in the session's own namespace ("Local\"). The first start
// holds it for its whole life; a second start asks the first one's window to come to the front and
// ends. Each host has a name of its own, so the demo and the program never stand in each other's way.
#pragma once

#include <windows.h>

#include <string>

#include "framework/unique_resource.h"

class SingleInstance {
 public:
  explicit SingleInstance(const std::wstring& name);

  // False when another start of the same name runs in this session. A mutex that cannot be made at
  // all does not keep the program from running.
  bool IsFirst() const noexcept { return first_; }
  // Asks the first start's main window to come to the front (and to be restored when minimised).
  void BringFirstToFront() const;
  // The message the main window of this name answers by coming to the front.
  UINT BringToFrontMessage() const noexcept { return bringToFrontMessage_; }

  // The program's own name.
  static constexpr const wchar_t* kProgramName = L"Perimo";

 private:
  framework::unique_handle mutex_;
  bool first_ = true;
  UINT bringToFrontMessage_ = 0;
};
