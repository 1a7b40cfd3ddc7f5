/*
 * Counts the table's Busy records and turns that number into a Yes/No question. Each text comes
 * from the language pack, with a built-in English one where the lookup gives an empty string.
 */
#include "app/close_question.h"

#include "localisation/language_manager.h"
#include "platform/operator_prompts.h"
#include "ui/controls/drive_list/row_texts.h"

namespace close_question {

int RunningErasures(discovery::DriveTable& table) {
  int running = 0;
  for (const discovery::DriveRecordPtr& record : table.records()) {
    if (record->state.load() == discovery::DriveState::Busy) ++running;
  }
  return running;
}

std::wstring QuestionText(CTVRLanguageManager& language, int running) {
  // Exactly 1 picks the singular key; any other number, 0 included, picks the plural one.
  std::wstring text =
      ui::SubstituteCode(language.GetText(running == 1 ? L"close_running_one" : L"close_running_many"), running);
  if (text.empty()) text = std::to_wstring(running) + L" erasures are running.";
  std::wstring question = language.GetText(L"close_abort_question");
  if (question.empty()) question = L"Abort them and close?";
  return text + L"\n\n" + question;
}

bool AskAbortAndClose(HWND owner, CTVRLanguageManager& language, int running) {
  std::wstring caption = language.GetText(L"product_name");
  if (caption.empty()) caption = L"Perimo";
  const int answer = platform::Prompts().ShowMessage(owner, QuestionText(language, running), caption,
                                                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  // Any result but IDYES counts as a refusal, so a box that failed closes nothing.
  return answer == IDYES;
}

}  // namespace close_question
