/*
 * Turns method numbers into language keys and collects the methods that have a name, asking
 * through a callback so that it needs no language manager of its own.
 */
#include "ui/dialogs/settings/algorithm_choices.h"

namespace ui {
namespace {

struct NumberRange {
  int first;
  int last;
};

constexpr NumberRange kRanges[] = {{0, 99}, {100, 149}};

}  // namespace

std::wstring AlgorithmNameKey(int number) { return L"shred_algo_short_" + std::to_wstring(number); }

std::wstring AlgorithmDescriptionKey(int number) { return L"shred_algo_description_" + std::to_wstring(number); }

std::vector<AlgorithmChoice> ListAlgorithms(const std::function<std::wstring(const std::wstring& key)>& text) {
  std::vector<AlgorithmChoice> choices;
  for (const NumberRange& range : kRanges) {
    for (int number = range.first; number <= range.last; ++number) {
      std::wstring name = text(AlgorithmNameKey(number));
      // Ends this range only. With names for 0, 1, 2, 4 and 100 the result is 0, 1, 2 and 100:
      // number 3 stops the first range before 4 is asked for.
      if (name.empty()) break;
      choices.push_back({number, std::move(name)});
    }
  }
  return choices;
}

}  // namespace ui
