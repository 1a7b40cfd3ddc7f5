/*
 * Stands in for the prompts: a message is flattened to one line, reported through Tell and
 * answered from its button set by DecliningAnswer, while a Save As request is reported and
 * refused.
 */
#include "demo/unattended_prompts.h"

#include <cstdio>

#include "framework/trace.h"

namespace demo {
namespace {

void Tell(const std::wstring& line) {
  framework::Trace(L"Demo (unattended): %ls", line.c_str());
  std::fwprintf(stderr, L"PerimoDemo: %ls\n", line.c_str());
  std::fflush(stderr);
}

// The answer of an operator who declines whatever is asked.
int DecliningAnswer(UINT flags) {
  // The mask drops the icon and default-button bits: MB_YESNO | MB_ICONWARNING is 0x34, masked to
  // 4, hence IDNO.
  switch (flags & MB_TYPEMASK) {
    case MB_YESNO:
      return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
      return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      break;
  }
  return IDOK;
}

}  // namespace

UnattendedPrompts::UnattendedPrompts() : replaced_(platform::SetPromptsForTesting(this)) {}

// Puts back what the constructor got, so nested objects must end in reverse order of creation.
UnattendedPrompts::~UnattendedPrompts() { platform::SetPromptsForTesting(replaced_); }

int UnattendedPrompts::ShowMessage(HWND, const std::wstring& text, const std::wstring& caption, UINT flags) {
  std::wstring line = text;
  for (wchar_t& c : line) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  Tell(L"not shown: " + caption + L": " + line);
  return DecliningAnswer(flags);
}

bool UnattendedPrompts::AskSaveAsPath(HWND, const std::wstring& proposed, const std::wstring&, std::wstring&) {
  Tell(L"not asked where to save " + proposed + L" instead: the report is not saved");
  return false;
}

}  // namespace demo
