#include "components/report/xml_writer.h"

#include <vector>

#include "components/report/text_encoding.h"

namespace report {
namespace {

constexpr wchar_t kGenerator[] = L"Quorvel XML Reports";

// Indentation shows the first levels of the tree; deeper ones keep the deepest indentation, so that the
// text stays linear in the size of the document however deep the tree (the program's has four levels).
constexpr int kMostIndentedDepth = 32;

void Indent(std::wstring& out, int depth) {
  out.append(static_cast<size_t>(depth < kMostIndentedDepth ? depth : kMostIndentedDepth) * 2, L' ');
}

void AppendAttribute(std::wstring& out, const wchar_t* name, std::wstring_view value) {
  out += L' ';
  out += name;
  out += L"=\"";
  out += EscapeXmlText(value);
  out += L'"';
}

const wchar_t* ElementOf(NodeKind kind) { return kind == NodeKind::Section ? L"section" : L"node"; }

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

// Opens a node's element; false for an empty node, which the same tag closes.
bool OpenNode(std::wstring& out, const ReportNode& node, int depth) {
  Indent(out, depth);
  out += L'<';
  out += ElementOf(node.kind);
  AppendAttribute(out, L"name", node.name);
  out += node.entries.empty() ? L"/>\n" : L">\n";
  return !node.entries.empty();
}

void CloseNode(std::wstring& out, const ReportNode& node, int depth) {
  Indent(out, depth);
  out += L"</";
  out += ElementOf(node.kind);
  out += L">\n";
}

// The entries below `top` in document order, depth first, with a stack of its own: a tree of any depth
// is written without deep recursion.
void AppendEntries(std::wstring& out, const ReportDocument& document, NodeId top, int topDepth) {
  struct Open {
    NodeId id;
    size_t next;  // the entry of the node to write next
    int depth;    // of its entries
  };
  std::vector<Open> open{{top, 0, topDepth}};
  while (!open.empty()) {
    Open& current = open.back();
    const ReportNode& node = document.node(current.id);
    if (current.next == node.entries.size()) {
      const int depth = current.depth;
      const bool isTop = current.id == top;
      open.pop_back();
      if (!isTop) CloseNode(out, node, depth - 1);
      continue;
    }
    const NodeEntry& entry = node.entries[current.next++];
    const int depth = current.depth;
    if (!entry.isNode) {
      AppendValue(out, entry.value, depth);
    } else if (OpenNode(out, document.node(entry.child), depth)) {
      open.push_back({entry.child, 0, depth + 1});  // `current` is not used after this
    }
  }
}

}  // namespace

std::wstring EscapeXmlText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : KeepXmlCharacters(text)) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      case L'\'':
        out += L"&apos;";
        break;
      case L'\t':
        out += L"&#9;";
        break;
      case L'\n':
        out += L"&#10;";
        break;
      case L'\r':
        out += L"&#13;";
        break;
      default:
        out += c;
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
  if (!header.signature.empty()) AppendAttribute(out, L"signature", header.signature);
  if (!header.signer.empty()) AppendAttribute(out, L"signer", header.signer);
  if (!header.unsignedReason.empty()) AppendAttribute(out, L"unsigned_reason", header.unsignedReason);
  out += L">\n";
  AppendEntries(out, document, ReportDocument::kRoot, 1);
  out += L"</report>\n";
  return ToUtf8(out);
}

}  // namespace report
