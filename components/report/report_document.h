// The report as the program describes it: a tree of named nodes below one root, each holding typed
// values and child nodes in the order they were added. Callers see nodes only as opaque handles that
// carry the document's own tag ("node:<tag>:<n>"), so that a handle of another document (of another
// instance, in this process or another) is refused rather than taken for a node of this one.
// Sections are nodes below the root that are looked up by name and created on first use.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace report {

enum class ValueType { String, Uint };
enum class NodeKind { Root, Node, Section };

struct ReportValue {
  ValueType type = ValueType::String;
  std::wstring name;
  std::wstring text;
};

using NodeId = std::size_t;

// One entry of a node: a value, or the id of a child node.
struct NodeEntry {
  bool isNode = false;
  NodeId child = 0;
  ReportValue value;
};

struct ReportNode {
  NodeKind kind = NodeKind::Node;
  std::wstring name;
  std::vector<NodeEntry> entries;
};

// True for the decimal text of a number from 0 to 2^64-1 (digits only, no sign, no spaces).
bool IsDecimalUint(std::wstring_view text);

class ReportDocument {
 public:
  ReportDocument();

  void SetProduct(std::wstring product, std::wstring version);
  const std::wstring& product() const { return product_; }
  const std::wstring& productVersion() const { return productVersion_; }

  static constexpr NodeId kRoot = 0;
  std::wstring HandleOf(NodeId id) const;

  // Each answers S_OK, or E_INVALIDARG for an unknown handle, an empty name, an unknown type word or
  // a "uint" that is not a decimal number.
  HRESULT CreateNode(std::wstring_view name, std::wstring& handle);
  HRESULT GetSection(std::wstring_view name, std::wstring& handle);
  HRESULT AddChild(std::wstring_view parent, std::wstring_view name, std::wstring& handle);
  HRESULT AddValue(std::wstring_view parent, std::wstring_view typeWord, std::wstring_view name,
                   std::wstring_view text);
  // Walks the backslash-separated path from the root, creating missing sections, and sets a string
  // value there (replacing one of the same name).
  HRESULT SetFieldValue(std::wstring_view fieldPath, std::wstring_view name, std::wstring_view text);
  // Sets a string value on the root, replacing one of the same name.
  HRESULT SetValue(std::wstring_view name, std::wstring_view text);
  HRESULT GetValue(std::wstring_view node, std::wstring_view name, std::wstring& text) const;

  // Handle of the first node of that name below the root (depth first, in document order), or empty.
  std::wstring FindNode(std::wstring_view name) const;

  // Read access for the writers.
  const ReportNode& node(NodeId id) const { return nodes_[id]; }
  bool FindNodeId(std::wstring_view name, NodeId& id) const;
  const ReportValue* FindValue(NodeId id, std::wstring_view name) const;
  // The value's text, or empty when the node has no value of that name.
  std::wstring ValueText(NodeId id, std::wstring_view name) const;

 private:
  bool ResolveHandle(std::wstring_view handle, NodeId& id) const;
  NodeId AppendNode(NodeId parent, NodeKind kind, std::wstring_view name);
  bool FindChild(NodeId parent, std::wstring_view name, NodeId& id) const;
  void SetStringValue(NodeId id, std::wstring_view name, std::wstring_view text);

  std::wstring handlePrefix_;  // "node:<tag>:", the tag unique to this document on this machine
  std::wstring product_;
  std::wstring productVersion_;
  std::vector<ReportNode> nodes_;
};

}  // namespace report
