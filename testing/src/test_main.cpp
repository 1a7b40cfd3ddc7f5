// Entry point of every test program: plain GoogleTest, with output unbuffered so that Wine's console
// shows trace lines and results in the order they happen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/operator_prompts.h"

namespace {

// A test that reaches a prompt without answering it would otherwise open a real message box and hang
// until its time-out: this one fails the test at once, says what was asked, and answers Cancel.
class UnexpectedPrompts final : public platform::OperatorPrompts {
 public:
  int ShowMessage(HWND, const std::wstring& text, const std::wstring& caption, UINT) override {
    ADD_FAILURE() << "unexpected message box \"" << narrow(caption) << "\": " << narrow(text);
    return IDCANCEL;
  }
  bool AskSaveAsPath(HWND, const std::wstring& proposed, const std::wstring&, std::wstring&) override {
    ADD_FAILURE() << "unexpected Save As dialog for " << narrow(proposed);
    return false;
  }

 private:
  static std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += (c < 0x80) ? static_cast<char>(c) : '?';
    return out;
  }
};

UnexpectedPrompts unexpectedPrompts;

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  platform::SetPromptsForTesting(&unexpectedPrompts);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
