#include "reports/erasure_figures.h"

#include <algorithm>

#include "localisation/language_manager.h"

namespace reports {
namespace {

constexpr std::int32_t kErased = 200;
constexpr std::int32_t kAborted = -3;
constexpr std::int32_t kMediaFailure = -4;

struct ResultKey {
  std::int32_t code;
  const wchar_t* key;
};

// The engine's results (components/engine/TVRVelmorad.h) and the shred worker's own -100 ("the disk at
// the number is not the one the operator confirmed"), each with a text that says what went wrong.
constexpr ResultKey kResultKeys[] = {
    {kErased, L"status_shredded"},          {kAborted, L"status_aborted"},
    {-4, L"status_failed_media"},           {-5, L"status_failed_write_error"},
    {-6, L"status_failed_write_protected"}, {-7, L"status_failed_access_denied"},
    {-8, L"status_failed_refused_disk"},    {-9, L"status_failed_unknown_method"},
    {-10, L"status_failed_disk_not_found"}, {-11, L"status_failed_volume_in_use"},
    {-12, L"status_failed_internal_error"}, {-13, L"status_failed_target_in_use"},
    {-100, L"status_failed_disk_changed"},
};

std::wstring LanguageText(const std::wstring& key) {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  return languages ? languages->GetText(key) : std::wstring();
}

// The engine's job is every pass written and then read back in full, so each round is two equal
// halves of its bytes: the write, then the read-back. Only what was read back counts as cleaned.
void CountFromProgress(const ErasureOutcome& outcome, std::int32_t rounds, std::uint64_t sectors,
                       ErasureFigures& figures) {
  if (rounds <= 0 || outcome.jobBytes == 0 || sectors == 0) return;
  const std::uint64_t roundBytes = outcome.jobBytes / static_cast<std::uint64_t>(rounds);
  const std::uint64_t writeBytes = roundBytes / 2;
  if (writeBytes == 0) return;
  const std::uint64_t done = outcome.jobBytes - std::min(outcome.bytesLeft, outcome.jobBytes);
  const std::uint64_t fullRounds = std::min<std::uint64_t>(done / roundBytes, static_cast<std::uint64_t>(rounds));
  figures.roundsCompleted = static_cast<std::int32_t>(fullRounds);
  std::uint64_t cleaned = SaturatingProduct(fullRounds, sectors);
  if (fullRounds < static_cast<std::uint64_t>(rounds)) {
    const std::uint64_t inRound = done - fullRounds * roundBytes;
    const std::uint64_t readBack = inRound > writeBytes ? inRound - writeBytes : 0;
    const std::uint64_t sectorBytes = std::max<std::uint64_t>(1, writeBytes / sectors);
    cleaned += std::min(readBack / sectorBytes, sectors);
  }
  figures.cleanedSectors = cleaned;
}

}  // namespace

ErasureFigures FiguresOf(const ErasureOutcome& outcome, std::int32_t rounds, const DriveValues& drive) {
  ErasureFigures figures;
  figures.resultCode = outcome.engineResult;
  figures.roundsRequested = std::max(rounds, 0);
  const std::uint64_t sectors = LeadingNumber(drive.sectorCountText);
  if (outcome.erased && outcome.engineResult == kErased) {
    figures.state = ErasureState::Erased;
    figures.roundsCompleted = figures.roundsRequested;
    figures.cleanedSectors = SaturatingProduct(sectors, static_cast<std::uint64_t>(figures.roundsRequested));
    figures.verification = Verification::Matched;
  } else {
    figures.state = outcome.finalState == discovery::DriveState::Aborted || outcome.engineResult == kAborted
                        ? ErasureState::Aborted
                        : ErasureState::Failed;
    CountFromProgress(outcome, rounds, sectors, figures);
    if (outcome.engineResult == kMediaFailure)
      figures.verification = Verification::Mismatch;
    else if (figures.cleanedSectors > 0)
      figures.verification = Verification::Incomplete;
  }
  if (outcome.formatted) {
    figures.format = FormatOutcome::Formatted;
    figures.fileSystem = outcome.fileSystem;
    figures.volumeLabel = outcome.volumeLabel;
  } else if (outcome.formatRequested && figures.state == ErasureState::Erased) {
    // Only a good erasure is followed by a format.
    figures.format = FormatOutcome::Failed;
  }
  return figures;
}

const wchar_t* StateWord(ErasureState state) {
  switch (state) {
    case ErasureState::Erased:
      return L"erased";
    case ErasureState::Aborted:
      return L"aborted";
    case ErasureState::Failed:
      break;
  }
  return L"failed";
}

const wchar_t* ComponentStateWord(ErasureState state) {
  // "Successful" is what readers of earlier component reports know an erased disk by.
  return state == ErasureState::Erased ? L"Successful" : StateWord(state);
}

const wchar_t* VerificationWord(Verification verification) {
  switch (verification) {
    case Verification::Matched:
      return L"matched";
    case Verification::Incomplete:
      return L"incomplete";
    case Verification::Mismatch:
      return L"mismatch";
    case Verification::NotRun:
      break;
  }
  return L"not run";
}

const wchar_t* FormatWord(FormatOutcome format) {
  switch (format) {
    case FormatOutcome::Formatted:
      return L"formatted";
    case FormatOutcome::Failed:
      return L"failed";
    case FormatOutcome::NotRequested:
      break;
  }
  return L"not requested";
}

std::wstring ResultTextKey(std::int32_t code) {
  for (const ResultKey& result : kResultKeys) {
    if (result.code == code) return result.key;
  }
  return L"status_failed";
}

std::wstring ResultText(std::int32_t code) {
  const std::wstring key = ResultTextKey(code);
  if (key != L"status_failed") {
    std::wstring text = LanguageText(key);
    if (!text.empty() || code == kErased || code == kAborted) return text;
  }
  // A language made before a failure got its own text: the general one, with the code.
  const std::wstring general = LanguageText(L"status_failed");
  return SubstituteCode(general.empty() ? L"%d" : general, code);
}

std::wstring SubstituteCode(const std::wstring& text, std::int32_t code) {
  const std::size_t place = text.find(L"%d");
  if (place == std::wstring::npos) return text;
  return text.substr(0, place) + std::to_wstring(code) + text.substr(place + 2);
}

}  // namespace reports
