#include "components/report/xml_writer.h"

#include "components/report/text_encoding.h"

namespace report {
namespace {

constexpr wchar_t kGenerator[] = L"Quorvel XML Reports";

void Indent(std::wstring& out, int depth) { out.append(static_cast<size_t>(depth) * 2, L' '); }

void AppendAttribute(std::wstring& out, const wchar_t* name, std::wstring_view value) {
  out += L' ';
  out += name;
  out += L"=\"";
  out += EscapeXmlText(value);
  out += L'"';
}

const wchar_t* ElementOf(NodeKind kind) { return kind == NodeKind::Section ? L"section" : L"node"; }

void AppendEntries(std::wstring& out, const ReportDocument& document, NodeId id, int depth);

void AppendValue(std::wstring& out, const ReportValue& value, int depth) {
  const wchar_t* element = value.type == ValueType::Uint ? L"uint" : L"string";
  Indent(out, depth);
  out += L'<';
  out += element;
  AppendAttribute(out, L"name", value.name);
  out += L'>';
  out += EscapeXmlText(value.text);
  out += L"</";
  out += element;
  out += L">\n";
}

void AppendNode(std::wstring& out, const ReportDocument& document, NodeId id, int depth) {
  const ReportNode& node = document.node(id);
  Indent(out, depth);
  out += L'<';
  out += ElementOf(node.kind);
  AppendAttribute(out, L"name", node.name);
  if (node.entries.empty()) {
    out += L"/>\n";
    return;
  }
  out += L">\n";
  AppendEntries(out, document, id, depth + 1);
  Indent(out, depth);
  out += L"</";
  out += ElementOf(node.kind);
  out += L">\n";
}

void AppendEntries(std::wstring& out, const ReportDocument& document, NodeId id, int depth) {
  for (const NodeEntry& entry : document.node(id).entries) {
    if (entry.isNode) {
      AppendNode(out, document, entry.child, depth);
    } else {
      AppendValue(out, entry.value, depth);
    }
  }
}

}  // namespace

std::wstring EscapeXmlText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : KeepXmlCharacters(text)) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      case L'\'': out += L"&apos;"; break;
      case L'\t': out += L"&#9;"; break;
      case L'\n': out += L"&#10;"; break;
      case L'\r': out += L"&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string WriteReportXml(const ReportDocument& document, const XmlHeader& header) {
  std::wstring out = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report format=\"1\"";
  AppendAttribute(out, L"product", document.product());
  AppendAttribute(out, L"product_version", document.productVersion());
  AppendAttribute(out, L"generator", kGenerator);
  AppendAttribute(out, L"generator_version", header.generatorVersion);
  AppendAttribute(out, L"saved", header.savedAt);
  out += L">\n";
  AppendEntries(out, document, ReportDocument::kRoot, 1);
  out += L"</report>\n";
  return ToUtf8(out);
}

}  // namespace report
