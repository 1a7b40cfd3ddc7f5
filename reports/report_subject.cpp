/*
 * Picks one extra field's text: a text stored with the job wins even when empty, and the default
 * covers missing ones.
 */
#include "reports/report_subject.h"

namespace reports {

std::wstring FieldValue(const ReportSubject& subject, std::size_t index) {
  if (index < subject.extraFieldValues.size()) return subject.extraFieldValues[index];
  const ExtraField* field = subject.extraFields ? subject.extraFields->FieldAt(static_cast<int>(index)) : nullptr;
  return field ? field->defaultValue : std::wstring();
}

}  // namespace reports
