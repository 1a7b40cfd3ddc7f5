#include "components/report/certificate.h"

#include <string>

#include "components/engine/algorithms.h"
#include "components/report/file_names.h"
#include "components/report/text_format.h"

namespace report {
namespace {

// Values the program writes, by the names it gives them.
struct Named {
  const wchar_t* name;
  const wchar_t* label;
};

// A missing value and an empty one are treated alike: no line is added.
void AddIfPresent(PdfGroup& group, const ReportDocument& document, NodeId id, const Named& item) {
  if (const ReportValue* value = document.FindValue(id, item.name); value && !value->text.empty()) {
    group.lines.push_back({item.label, value->text});
  }
}

// Exact, case-sensitive match. The pointer refers to an entry of the engine's own table, so
// callers do not free it; nullptr means that the name belongs to no method.
const velmorad::AlgorithmInfo* AlgorithmByStandardName(std::wstring_view name) {
  for (const velmorad::AlgorithmInfo& info : velmorad::kAlgorithms) {
    if (name == info.standardName) return &info;
  }
  return nullptr;
}

// The exact bytes, with the size as the program shows it everywhere ("capacity_text") when the
// report records it.
std::wstring CapacityText(const std::wstring& bytes, const std::wstring& shown) {
  std::wstring text = IsDecimalUint(bytes) ? bytes + L" bytes" : bytes;
  if (!shown.empty()) text += L" (" + shown + L")";
  return text;
}

PdfGroup MediaGroup(const ReportDocument& document) {
  PdfGroup group{L"Media", {}};
  NodeId drive = 0;
  if (!document.FindNodeId(L"disk", drive) && !document.FindNodeId(L"target", drive)) return group;
  AddIfPresent(group, document, drive, {L"vendor", L"Manufacturer"});
  AddIfPresent(group, document, drive, {L"model", L"Model"});
  AddIfPresent(group, document, drive, {L"serial", L"Serial number"});
  AddIfPresent(group, document, ReportDocument::kRoot, {L"asset_number", L"Asset number"});
  if (const ReportValue* capacity = document.FindValue(drive, L"capacity")) {
    group.lines.push_back({L"Capacity", CapacityText(capacity->text, document.ValueText(drive, L"capacity_text"))});
  }
  AddIfPresent(group, document, drive, {L"interface_type", L"Interface"});
  return group;
}

// The three states the program writes; "Successful" is the erased one.
bool IsErased(const std::wstring& state) { return state == L"Successful"; }

std::wstring ResultLine(const ReportDocument& document) {
  const NodeId root = ReportDocument::kRoot;
  const std::wstring state = document.ValueText(root, L"state");
  const std::wstring code = document.ValueText(root, L"result_code");
  const std::wstring text = document.ValueText(root, L"result_text");
  if (IsErased(state)) return L"Erased";
  if (state == L"aborted") return L"Aborted by the operator";
  std::wstring line = state.empty() ? L"Not recorded" : L"Failed";
  if (!code.empty()) line += L" with code " + code;
  if (!text.empty()) line += L": " + text;
  return line;
}

std::wstring RoundsLine(const ReportDocument& document, const velmorad::AlgorithmInfo* algorithm) {
  const NodeId root = ReportDocument::kRoot;
  const std::wstring requested = document.ValueText(root, L"rounds_requested");
  const std::wstring completed = document.ValueText(root, L"rounds_completed");
  if (!requested.empty() && !completed.empty()) return completed + L" of " + requested + L" completed";
  std::wstring rounds = document.ValueText(root, L"rounds");
  if (rounds.empty() && algorithm) rounds = std::to_wstring(algorithm->rounds);
  return rounds;
}

// The read-back as the report records it; nothing when it records none.
std::wstring VerificationLine(const ReportDocument& document) {
  const NodeId root = ReportDocument::kRoot;
  const std::wstring verification = document.ValueText(root, L"verification");
  const std::wstring sectors = document.ValueText(root, L"read_back_sectors");
  const std::wstring counted = sectors.empty() ? std::wstring() : L" (" + sectors + L" sectors read back)";
  if (verification == L"matched") return L"Every pass read back: matched" + counted;
  if (verification == L"incomplete")
    return L"Stopped before every pass was read back; what was read back matched" + counted;
  if (verification == L"mismatch") return L"Read-back did not match, or the drive could not be read" + counted;
  if (verification == L"not run") return L"Not run: nothing was read back";
  return verification;
}

std::wstring FormatLine(const ReportDocument& document) {
  const NodeId root = ReportDocument::kRoot;
  const std::wstring format = document.ValueText(root, L"format");
  if (format == L"formatted") {
    std::wstring line = L"Formatted";
    const std::wstring fileSystem = document.ValueText(root, L"file_system");
    const std::wstring label = document.ValueText(root, L"volume_label");
    if (!fileSystem.empty()) line += L" with " + fileSystem;
    line += label.empty() ? L", not labelled" : L", label \"" + label + L"\"";
    return line;
  }
  if (format == L"failed") return L"Failed: the drive is erased but not formatted";
  if (format == L"not requested") return L"Not asked for";
  return format;
}

// "Clear (Overwrite)": the kind of sanitisation the method is, as the report records it.
std::wstring CategoryLine(const ReportDocument& document) {
  const NodeId root = ReportDocument::kRoot;
  std::wstring category = document.ValueText(root, L"sanitization_category");
  const std::wstring technique = document.ValueText(root, L"sanitization_technique");
  if (category.empty()) return {};
  if (!technique.empty()) category += L" (" + technique + L")";
  return category;
}

// The whole duration in hours, minutes and seconds ("elapsed_time" leaves out whole days); reports
// that do not record it keep their elapsed time.
std::wstring DurationLine(const ReportDocument& document) {
  const NodeId root = ReportDocument::kRoot;
  const std::wstring seconds = document.ValueText(root, L"duration_seconds");
  if (!IsDecimalUint(seconds) || seconds.size() > 12) return document.ValueText(root, L"elapsed_time");
  const int64_t total = std::stoll(seconds);
  return WideDecimal(total / 3600, 2) + L":" + WideDecimal(total / 60 % 60, 2) + L":" + WideDecimal(total % 60, 2) +
         L" (" + seconds + L" s)";
}

// The program and version that erased, and the engine that did the overwriting.
std::wstring ToolLine(const ReportDocument& document) {
  std::wstring tool = document.product();
  if (!document.productVersion().empty()) tool += L" " + document.productVersion();
  const std::wstring engine = document.ValueText(ReportDocument::kRoot, L"engine_version");
  if (!engine.empty()) tool += (tool.empty() ? L"engine " : L", engine ") + engine;
  return tool;
}

PdfGroup ErasureGroup(const ReportDocument& document) {
  const NodeId root = ReportDocument::kRoot;
  PdfGroup group{L"Sanitisation", {}};
  const std::wstring state = document.ValueText(root, L"state");
  std::wstring method = document.ValueText(root, L"erasure_standard_name");
  const velmorad::AlgorithmInfo* algorithm = AlgorithmByStandardName(method);
  // A method's name tells what it does when it runs to its end, which an erasure that did not succeed
  // did not.
  if (!method.empty()) group.lines.push_back({IsErased(state) ? L"Method" : L"Method asked for", method});
  if (const std::wstring category = CategoryLine(document); !category.empty())
    group.lines.push_back(
        {L"NIST SP 800-88 type", IsErased(state) ? category : category + L", asked for, not reached"});
  if (const std::wstring rounds = RoundsLine(document, algorithm); !rounds.empty())
    group.lines.push_back({L"Rounds", rounds});
  AddIfPresent(group, document, root, {L"cleaned_sectors", L"Sectors cleaned"});
  if (const std::wstring verification = VerificationLine(document); !verification.empty())
    group.lines.push_back({L"Verification", verification});
  AddIfPresent(group, document, root, {L"start_time", L"Started"});
  AddIfPresent(group, document, root, {L"end_time", L"Ended"});
  if (const std::wstring duration = DurationLine(document); !duration.empty())
    group.lines.push_back({L"Duration", duration});
  if (const std::wstring tool = ToolLine(document); !tool.empty()) group.lines.push_back({L"Tool", tool});
  if (!state.empty()) group.lines.push_back({L"Result", ResultLine(document)});
  if (const std::wstring format = FormatLine(document); !format.empty()) group.lines.push_back({L"Format", format});
  return group;
}

// Who the erasure is written down for: the one who ran it (who sanitised the medium, when it was
// erased), where and for whom.
std::wstring WhoRanIt(bool erased) { return erased ? L"Sanitised by" : L"Erasure run by"; }

PdfGroup PersonGroup(const ReportDocument& document, bool erased) {
  PdfGroup group{WhoRanIt(erased), {}};
  const NodeId root = ReportDocument::kRoot;
  AddIfPresent(group, document, root, {L"erasure_person", L"Operator"});
  NodeId os = 0;
  const bool machine = document.FindNodeId(L"operating_system", os);
  if (machine) {
    AddIfPresent(group, document, os, {L"user_name", L"Account"});
    AddIfPresent(group, document, os, {L"computer_name", L"Computer"});
  }
  const bool organisation = document.FindValue(root, L"organisation") != nullptr;
  AddIfPresent(group, document, root, {organisation ? L"organisation" : L"business_name", L"Organisation"});
  const bool location = document.FindValue(root, L"location") != nullptr;
  AddIfPresent(group, document, root, {location ? L"location" : L"business_location", L"Location"});
  AddIfPresent(group, document, root, {L"erasure_provider", L"Erasure provider"});
  AddIfPresent(group, document, root, {L"customer", L"Customer"});
  AddIfPresent(group, document, root, {L"customer_license", L"Licence"});
  return group;
}

// What ties the page to its report: the report's digest and the certificate that signed it.
PdfGroup IntegrityGroup(const CertificateSource& source) {
  PdfGroup group{L"Report", {}};
  group.lines.push_back({L"SHA-256 of " + source.xmlFileName, source.xmlSha256, true});
  if (!source.signerThumbprint.empty())
    group.lines.push_back({L"Signer's certificate, SHA-1 thumbprint", source.signerThumbprint, true});
  return group;
}

// Room for the hand-written confirmations of the technician and of whoever checks the work.
PdfGroup SignatureGroup(bool erased) {
  const std::wstring name = L"Name ________________________________________";
  const std::wstring signature = L"Signature ________________________  Date ____________";
  return {L"Signatures", {{WhoRanIt(erased), name}, {L"", signature}, {L"Validated by", name}, {L"", signature}}};
}

// The operator's extra fields: a field node shows its title and value, a plain value its name.
PdfGroup FieldsGroup(const ReportDocument& document) {
  PdfGroup group{L"Report fields", {}};
  NodeId fields = 0;
  if (!document.FindNodeId(L"fields", fields)) return group;
  // Lines keep the order of the entries in the document, with plain values and field nodes mixed
  // as they come.
  for (const NodeEntry& entry : document.node(fields).entries) {
    if (!entry.isNode) {
      group.lines.push_back({entry.value.name, entry.value.text});
      continue;
    }
    const ReportNode& field = document.node(entry.child);
    std::wstring title = document.ValueText(entry.child, L"title");
    group.lines.push_back({title.empty() ? field.name : title, document.ValueText(entry.child, L"value")});
  }
  return group;
}

// Who signed the certificate and its report, how an auditor checks both, and the lines for the
// technician's and the validator's own signatures.
// Who signed the files and how an auditor checks them (the thumbprint stands with the digest).
PdfGroup SigningGroup(const CertificateSource& source) {
  PdfGroup group{L"Digital signature", {}};
  const std::wstring pdf = std::wstring(WithExtension(source.xmlFileName, L".pdf"));
  // A report without the machine's data does not name the computer here either (the station's
  // certificate does, inside the signature).
  NodeId os = 0;
  const bool machineNamed =
      source.document->FindNodeId(L"operating_system", os) && !source.document->ValueText(os, L"computer_name").empty();
  if (source.signer.empty()) {
    group.lines.push_back({L"Not signed", source.unsignedReason});
  } else {
    const std::wstring certificate = machineNamed ? L"\"" + source.signer + L".cer\"" : L"<the station's .cer file>";
    group.lines.push_back({L"Signed by", machineNamed ? source.signer : L"this station's certificate"});
    group.lines.push_back({L"Check", L"pdfsig \"" + pdf + L"\"; openssl cms -verify -binary -inform DER -in \"" +
                                         source.xmlFileName + L".p7s\" -content \"" + source.xmlFileName +
                                         L"\" -CAfile " + certificate});
  }
  return group;
}

}  // namespace

// The fallback text matches no standard name in the table, so a report carrying it gets no
// verification line on its certificate.
std::wstring StandardNameOf(int algorithm) {
  if (const velmorad::AlgorithmInfo* info = velmorad::FindAlgorithm(algorithm)) return info->standardName;
  return L"Unknown erasure method (number " + std::to_wstring(algorithm) + L")";
}

PdfPage CertificatePage(const CertificateSource& source) {
  const ReportDocument& document = *source.document;
  PdfPage page;
  const std::wstring state = document.ValueText(ReportDocument::kRoot, L"state");
  if (IsErased(state)) {
    page.title = L"Erasure certificate";
    page.titleStyle = PdfTitleStyle::Certificate;
  } else {
    // Only an erased drive gets a certificate: anything else says so before anything else.
    const std::wstring code = document.ValueText(ReportDocument::kRoot, L"result_code");
    page.title = state == L"aborted" ? L"NOT ERASED: the erasure was aborted"
                 : code.empty()      ? L"NOT ERASED: the erasure did not succeed"
                                     : L"NOT ERASED: the erasure failed (code " + code + L")";
    page.titleStyle = PdfTitleStyle::Warning;
    page.warning = ResultLine(document);
  }
  page.subtitle = document.product();
  if (!document.productVersion().empty()) page.subtitle += L" " + document.productVersion();
  page.subtitle += L" - report " + source.xmlFileName;
  page.groups.push_back(PersonGroup(document, IsErased(state)));
  page.groups.push_back(MediaGroup(document));
  page.groups.push_back(ErasureGroup(document));
  // The digest and the signature lines come before the fields, whose number is open, so that the page
  // always has room for them.
  page.groups.push_back(IntegrityGroup(source));
  page.groups.push_back(SigningGroup(source));
  page.groups.push_back(SignatureGroup(IsErased(state)));
  page.groups.push_back(FieldsGroup(document));
  return page;
}

}  // namespace report
