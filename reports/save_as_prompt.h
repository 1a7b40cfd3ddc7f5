// The Save As question of a report that cannot be written where it should go. Asked on a short-lived
// thread of its own in a single-threaded apartment: the common file dialog needs one, and the shred
// worker that saves the report lives in the multithreaded apartment.
#pragma once

#include <string>

namespace reports {

// The file filter of the "all_files" text ("XML files (*.xml)|*.xml|...||") in the dialog's form, with
// NUL characters between the parts.
std::wstring SaveAsFilter(const std::wstring& languageText);

// True and `chosen` set when the operator picked a path; false when the operator cancelled.
bool AskWhereToSave(const std::wstring& proposed, const std::wstring& filter, std::wstring& chosen);

}  // namespace reports
