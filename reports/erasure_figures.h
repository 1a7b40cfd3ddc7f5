// What an erasure did, as both report forms and the certificate tell it: its state (erased, aborted or
// failed, with the result's code and text), the rounds asked for and completed, the sectors written and
// read back, the verification and the format. Worked out from the outcome alone, from the engine's own
// count of its job, never from what the method would have done had it run to its end.
#pragma once

#include <cstdint>
#include <string>

#include "reports/drive_values.h"
#include "reports/report_subject.h"

namespace reports {

enum class ErasureState { Erased, Aborted, Failed };

// How the read-back went.
enum class Verification {
  Matched,     // every pass was read back and matched
  Incomplete,  // the job stopped before every pass was read back; what was read back matched
  Mismatch,    // the engine found the medium unreadable or the read-back different (result -4)
  NotRun,      // nothing was read back
};

enum class FormatOutcome { NotRequested, Formatted, Failed };

struct ErasureFigures {
  ErasureState state = ErasureState::Failed;
  std::int32_t resultCode = -1;
  std::int32_t roundsRequested = 0;
  std::int32_t roundsCompleted = 0;  // passes written and read back in full
  std::uint64_t cleanedSectors = 0;  // sectors written and read back, over every pass
  Verification verification = Verification::NotRun;
  FormatOutcome format = FormatOutcome::NotRequested;
  std::wstring fileSystem;   // when formatted
  std::wstring volumeLabel;  // when formatted and labelled
};

ErasureFigures FiguresOf(const ErasureOutcome& outcome, std::int32_t rounds, const DriveValues& drive);

// The words the reports use (the same in both forms and read back by the certificate).
const wchar_t* StateWord(ErasureState state);                // "erased", "aborted", "failed"
const wchar_t* ComponentStateWord(ErasureState state);       // "Successful", "aborted", "failed"
const wchar_t* VerificationWord(Verification verification);  // "matched", "incomplete", "mismatch", "not run"
const wchar_t* FormatWord(FormatOutcome format);             // "not requested", "formatted", "failed"

// The language key of a result's text: every engine failure has its own, the others "status_failed"
// (whose text carries the code). 200 is "status_shredded", -3 "status_aborted".
std::wstring ResultTextKey(std::int32_t code);

// The text of a result in the current language: the text of its own key, or, when the language lacks
// that key, "status_failed" with the code (never an empty text for a failure).
std::wstring ResultText(std::int32_t code);

// `text` with its first "%d" replaced by the code. The text comes from a language file: it is never
// used as a format, so a stray "%s" in it is shown as it stands.
std::wstring SubstituteCode(const std::wstring& text, std::int32_t code);

}  // namespace reports
