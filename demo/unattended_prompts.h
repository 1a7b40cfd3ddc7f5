// The prompts of an unattended run (--quit-when-done): nobody is there to answer, so nothing is shown.
// Each message is traced and written to standard error, and answered as an operator who declines
// would answer it (OK, Cancel or No); a Save As dialog is cancelled. The run goes on and its exit
// code tells the outcome.
#pragma once

#include "platform/operator_prompts.h"

namespace demo {

class UnattendedPrompts final : public platform::OperatorPrompts {
 public:
  // Installs itself process-wide for its lifetime.
  UnattendedPrompts();
  ~UnattendedPrompts() override;
  UnattendedPrompts(const UnattendedPrompts&) = delete;
  UnattendedPrompts& operator=(const UnattendedPrompts&) = delete;

  int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) override;
  bool AskSaveAsPath(HWND owner, const std::wstring& proposed, const std::wstring& filter,
                     std::wstring& chosen) override;

 private:
  platform::OperatorPrompts* replaced_ = nullptr;
};

}  // namespace demo
