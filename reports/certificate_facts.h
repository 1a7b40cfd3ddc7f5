// What a certificate of sanitisation says beyond the erasure itself, as both report forms record it:
// for whom and where the medium was erased (taken from the administrator's extra fields or well-known
// values, never guessed), how the method ranks among the kinds of sanitisation, and which engine
// did the work.
#pragma once

#include <string>
#include <vector>

#include "reports/report_subject.h"
#include "reports/well_known_values.h"

namespace reports {

// Each empty when the administrator defined nothing that names it.
struct ReportParties {
  std::wstring organisation;
  std::wstring location;
  std::wstring customer;
  std::wstring assetNumber;
};

// An extra field whose title names one of them (in English or German, any case, e.g. "Organisation",
// "Standort", "Customer", "Asset number") gives its value; without one, "business_name" stands for the
// organisation and "business_location" for the location. A field left empty names nothing.
ReportParties PartiesOf(const std::vector<NamedValue>& wellKnown, const ReportSubject& subject);

// Every method the engine offers overwrites the medium through its interface, which on a flash drive
// is the "Clear" kind of sanitisation, whatever the number of passes.
inline constexpr wchar_t kSanitisationCategory[] = L"Clear";
inline constexpr wchar_t kSanitisationTechnique[] = L"Overwrite";

// The version of the loaded shredding engine's file ("major.minor.build.revision"); empty when the
// engine is not loaded or its file has no version. Asks nothing of the operator.
std::wstring EngineVersionText();

}  // namespace reports
