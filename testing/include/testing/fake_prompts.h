// Answers the operator's prompts in tests: records every message box and Save As request, answers
// them from a queue (IDOK and "cancelled" when the queue is empty), and installs itself process-wide
// for its lifetime.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/operator_prompts.h"

namespace testing_support {

struct RecordedMessage {
  std::wstring text;
  std::wstring caption;
  UINT flags = 0;
  HWND owner = nullptr;
};

class FakePrompts final : public platform::OperatorPrompts {
 public:
  FakePrompts() : previous_(platform::SetPromptsForTesting(this)) {}
  ~FakePrompts() override { platform::SetPromptsForTesting(previous_); }
  FakePrompts(const FakePrompts&) = delete;
  FakePrompts& operator=(const FakePrompts&) = delete;

  int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) override {
    std::function<void(HWND)> whileShown;
    {
      std::lock_guard guard(mutex_);
      messages_.push_back({text, caption, flags, owner});
      whileShown = whileMessageShown_;
    }
    // What the operator does while the box is up (outside the lock: it may show another box).
    if (whileShown) whileShown(owner);
    std::lock_guard guard(mutex_);
    if (messageAnswers_.empty()) return IDOK;
    int answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
  }

  bool AskSaveAsPath(HWND, const std::wstring& proposed, const std::wstring&, std::wstring& chosen) override {
    std::lock_guard guard(mutex_);
    saveAsProposals_.push_back(proposed);
    if (saveAsAnswers_.empty()) return false;
    chosen = saveAsAnswers_.front();
    saveAsAnswers_.pop_front();
    return true;
  }

  // Runs while each message box is "shown", on the thread that shows it.
  void WhileMessageShown(std::function<void(HWND owner)> action) {
    std::lock_guard guard(mutex_);
    whileMessageShown_ = std::move(action);
  }
  void AnswerNextMessageWith(int button) {
    std::lock_guard guard(mutex_);
    messageAnswers_.push_back(button);
  }
  void AnswerNextSaveAsWith(const std::wstring& path) {
    std::lock_guard guard(mutex_);
    saveAsAnswers_.push_back(path);
  }
  std::vector<RecordedMessage> messages() const {
    std::lock_guard guard(mutex_);
    return messages_;
  }
  std::vector<std::wstring> saveAsProposals() const {
    std::lock_guard guard(mutex_);
    return saveAsProposals_;
  }

 private:
  platform::OperatorPrompts* previous_;
  mutable std::mutex mutex_;
  std::vector<RecordedMessage> messages_;
  std::vector<std::wstring> saveAsProposals_;
  std::deque<int> messageAnswers_;
  std::deque<std::wstring> saveAsAnswers_;
  std::function<void(HWND)> whileMessageShown_;
};

}  // namespace testing_support
