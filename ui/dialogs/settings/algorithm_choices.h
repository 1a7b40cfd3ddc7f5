// The erasure methods the settings dialog offers: every method the language pack names, in two ranges
// of numbers (0-99 and 100-149), each listed from its start up to its first number without a name.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

struct AlgorithmChoice {
  int number = 0;
  std::wstring name;  // the pack's short name, "shred_algo_short_<number>"
};

// `text` answers a language key (an empty text for a key the pack lacks).
std::vector<AlgorithmChoice> ListAlgorithms(const std::function<std::wstring(const std::wstring& key)>& text);

// "shred_algo_short_<number>" and "shred_algo_description_<number>".
std::wstring AlgorithmNameKey(int number);
std::wstring AlgorithmDescriptionKey(int number);

}  // namespace ui
