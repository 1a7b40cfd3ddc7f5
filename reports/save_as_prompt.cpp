/*
 * Puts the Save As question to the operator on a separate thread; the caller blocks until it is
 * answered.
 */
#include "reports/save_as_prompt.h"

#include <windows.h>

#include <thread>

#include "framework/com_ptr.h"
#include "platform/operator_prompts.h"

namespace reports {

std::wstring SaveAsFilter(const std::wstring& languageText) {
  std::wstring filter = languageText;
  for (wchar_t& c : filter) {
    if (c == L'|') c = L'\0';
  }
  return filter;
}

bool AskWhereToSave(const std::wstring& proposed, const std::wstring& filter, std::wstring& chosen) {
  bool answered = false;
  std::wstring path;
  std::thread asking([&] {
    framework::ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    answered = platform::Prompts().AskSaveAsPath(nullptr, proposed, filter, path);
  });
  // The lambda writes to this function's locals by reference, so they may be read, or go out of
  // scope, only after the join.
  asking.join();
  if (answered) chosen = path;
  return answered;
}

}  // namespace reports
