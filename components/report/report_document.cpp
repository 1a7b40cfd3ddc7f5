/*
 * Keeps a report as a tree in one growing vector, nodes_, in which a node's id is its index. Each
 * node lists its child nodes and its values together in the order they were added. Callers hold
 * text handles, which ResolveHandle checks and turns back into ids; the other lookups go by name.
 * Names and arguments are checked before the tree is changed, so a refused call leaves it as it
 * was. The class does no locking, so its owner must keep calls apart.
 */
#include "components/report/report_document.h"

#include <atomic>
#include <cstdint>

#include "components/report/text_encoding.h"
#include "components/report/text_format.h"

namespace report {
namespace {

// Handles carry a prefix so that a plain number or a name is never mistaken for one, and the tag of
// their document: the process id and a count of the process's documents, unique on the machine while
// the document lives.
std::wstring NewHandlePrefix() {
  // Shared by all documents of the process; the atomic increment gives two documents made at once
  // different numbers.
  static std::atomic<unsigned> documents{0};
  const std::string tag = Hex(GetCurrentProcessId(), 1, false) + "." + Hex(++documents, 1, false);
  return L"node:" + std::wstring(tag.begin(), tag.end()) + L":";
}

// A name must keep at least one character once those XML cannot hold are dropped.
bool IsUsableName(std::wstring_view name) { return !KeepXmlCharacters(name).empty(); }

}  // namespace

// Accepts digits alone: no sign, no space, not empty; leading zeros pass. The test before the
// multiplication keeps value within 64 bits. 18446744073709551615 passes, as its last step
// compares 1844674407370955161 with (UINT64_MAX - 5) / 10, which is the same number; with a final
// 6 the limit is one lower and the text is refused.
bool IsDecimalUint(std::wstring_view text) {
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(c - L'0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

ReportDocument::ReportDocument() : handlePrefix_(NewHandlePrefix()) {
  // The root has to be there first, since other methods index nodes_ with kRoot without a check.
  nodes_.push_back({NodeKind::Root, L"report", {}});
}

void ReportDocument::SetProduct(std::wstring product, std::wstring version) {
  product_ = std::move(product);
  productVersion_ = std::move(version);
}

std::wstring ReportDocument::HandleOf(NodeId id) const { return handlePrefix_ + std::to_wstring(id); }

// Refuses handles of another document, whose prefix differs, and numbers past the last node. id is
// written on success alone. The limit of 9 digits keeps the number at or below 999999999, so stoul
// can't overflow and throw.
bool ReportDocument::ResolveHandle(std::wstring_view handle, NodeId& id) const {
  if (handle.substr(0, handlePrefix_.size()) != handlePrefix_) return false;
  std::wstring_view digits = handle.substr(handlePrefix_.size());
  // One spelling per node: no leading zeros, so "node:01" is not a second name for node 1.
  if (!IsDecimalUint(digits) || digits.size() > 9 || (digits.size() > 1 && digits[0] == L'0')) return false;
  NodeId value = std::stoul(std::wstring(digits));
  if (value >= nodes_.size()) return false;
  id = value;
  return true;
}

// parent must be a valid id. It is an index and not a reference because push_back may move the
// nodes; for that reason nodes_[parent] is looked up after the new node is in.
NodeId ReportDocument::AppendNode(NodeId parent, NodeKind kind, std::wstring_view name) {
  NodeId id = nodes_.size();
  nodes_.push_back({kind, std::wstring(name), {}});
  NodeEntry entry;
  entry.isNode = true;
  entry.child = id;
  nodes_[parent].entries.push_back(std::move(entry));
  return id;
}

// Looks at direct children, not deeper. Names match exactly, case included, and the first of
// several equal names wins.
bool ReportDocument::FindChild(NodeId parent, std::wstring_view name, NodeId& id) const {
  for (const NodeEntry& entry : nodes_[parent].entries) {
    if (entry.isNode && nodes_[entry.child].name == name) {
      id = entry.child;
      return true;
    }
  }
  return false;
}

HRESULT ReportDocument::CreateNode(std::wstring_view name, std::wstring& handle) {
  if (!IsUsableName(name)) return E_INVALIDARG;
  // Adds a new node even if the name is taken, unlike GetSection, which returns the existing one.
  handle = HandleOf(AppendNode(kRoot, NodeKind::Node, name));
  return S_OK;
}

HRESULT ReportDocument::GetSection(std::wstring_view name, std::wstring& handle) {
  if (!IsUsableName(name)) return E_INVALIDARG;
  NodeId id = 0;
  // A child of any kind with this name will do, so a node made by CreateNode is returned as it is.
  if (!FindChild(kRoot, name, id)) id = AppendNode(kRoot, NodeKind::Section, name);
  handle = HandleOf(id);
  return S_OK;
}

HRESULT ReportDocument::AddChild(std::wstring_view parent, std::wstring_view name, std::wstring& handle) {
  NodeId parentId = 0;
  if (!ResolveHandle(parent, parentId) || !IsUsableName(name)) return E_INVALIDARG;
  handle = HandleOf(AppendNode(parentId, NodeKind::Node, name));
  return S_OK;
}

HRESULT ReportDocument::AddValue(std::wstring_view parent, std::wstring_view typeWord, std::wstring_view name,
                                 std::wstring_view text) {
  NodeId id = 0;
  if (!ResolveHandle(parent, id) || !IsUsableName(name)) return E_INVALIDARG;
  NodeEntry entry;
  if (typeWord == L"string") {
    entry.value.type = ValueType::String;
  } else if (typeWord == L"uint") {
    // The text is checked but stored as given, so "007" stays "007".
    if (!IsDecimalUint(text)) return E_INVALIDARG;
    entry.value.type = ValueType::Uint;
  } else {
    return E_INVALIDARG;
  }
  entry.value.name = name;
  entry.value.text = text;
  // Appended without a search for the name, so a value can occur twice; FindValue then returns the
  // first.
  nodes_[id].entries.push_back(std::move(entry));
  return S_OK;
}

// Overwrites the first value of that name in place, so it keeps its position, and a uint becomes a
// string. Without a match the value goes to the end.
void ReportDocument::SetStringValue(NodeId id, std::wstring_view name, std::wstring_view text) {
  for (NodeEntry& entry : nodes_[id].entries) {
    if (!entry.isNode && entry.value.name == name) {
      entry.value.type = ValueType::String;
      entry.value.text = text;
      return;
    }
  }
  NodeEntry entry;
  entry.value.name = name;
  entry.value.text = text;
  nodes_[id].entries.push_back(std::move(entry));
}

HRESULT ReportDocument::SetFieldValue(std::wstring_view fieldPath, std::wstring_view name, std::wstring_view text) {
  if (fieldPath.empty() || !IsUsableName(name)) return E_INVALIDARG;
  // Check every step first, so that a bad path leaves the document as it was.
  std::vector<std::wstring_view> steps;
  for (size_t start = 0;;) {
    size_t end = fieldPath.find(L'\\', start);
    std::wstring_view step = fieldPath.substr(start, end == std::wstring_view::npos ? end : end - start);
    // Also refuses the empty steps of a leading, trailing or doubled backslash, as in "a\".
    if (!IsUsableName(step)) return E_INVALIDARG;
    steps.push_back(step);
    if (end == std::wstring_view::npos) break;
    start = end + 1;
  }
  NodeId id = kRoot;
  for (std::wstring_view step : steps) {
    NodeId child = 0;
    // For "a\b" with "a" present, "a" is reused and a section "b" is added below it, and the walk
    // goes on from there.
    id = FindChild(id, step, child) ? child : AppendNode(id, NodeKind::Section, step);
  }
  SetStringValue(id, name, text);
  return S_OK;
}

HRESULT ReportDocument::SetValue(std::wstring_view name, std::wstring_view text) {
  if (!IsUsableName(name)) return E_INVALIDARG;
  SetStringValue(kRoot, name, text);
  return S_OK;
}

HRESULT ReportDocument::GetValue(std::wstring_view node, std::wstring_view name, std::wstring& text) const {
  NodeId id = 0;
  if (!ResolveHandle(node, id)) return E_INVALIDARG;
  text = ValueText(id, name);
  return S_OK;
}

bool ReportDocument::FindNodeId(std::wstring_view name, NodeId& found) const {
  // Depth first in document order; an explicit stack keeps deep trees off the call stack.
  std::vector<NodeId> pending{kRoot};
  while (!pending.empty()) {
    NodeId id = pending.back();
    pending.pop_back();
    if (id != kRoot && nodes_[id].name == name) {
      found = id;
      return true;
    }
    const auto& entries = nodes_[id].entries;
    // Children are pushed in reverse so that the first is popped first. With children A and B, and
    // A1 below A, the visits run A, A1, B. The root is passed over, so its own name is never
    // found.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->isNode) pending.push_back(it->child);
    }
  }
  return false;
}

std::wstring ReportDocument::FindNode(std::wstring_view name) const {
  NodeId id = 0;
  return FindNodeId(name, id) ? HandleOf(id) : std::wstring();
}

// The pointer leads into the node's entries and is valid until the document is next changed.
const ReportValue* ReportDocument::FindValue(NodeId id, std::wstring_view name) const {
  for (const NodeEntry& entry : nodes_[id].entries) {
    if (!entry.isNode && entry.value.name == name) return &entry.value;
  }
  return nullptr;
}

std::wstring ReportDocument::ValueText(NodeId id, std::wstring_view name) const {
  const ReportValue* value = FindValue(id, name);
  // A missing value and an empty one look the same to the caller.
  return value ? value->text : std::wstring();
}

}  // namespace report
