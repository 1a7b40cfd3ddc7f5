// The extra report fields that administrators define in the registry: one ExtraField per definition.
// The drive list gives each field an edit box in every row; the definitions themselves are plain data.
//
// Loading the definitions from the registry is not built yet: a list is always empty for now.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace reports {

struct ExtraField {
  std::wstring key;             // the definition's sub-key name
  std::wstring title;           // column title and report title
  std::wstring defaultValue;    // initial text of the box
  std::uint32_t mandatory = 0;  // non-zero: no erasure while the box is empty
  std::uint32_t width = 60;     // column width in pixels
  std::uint32_t disabled = 0;   // non-zero: the box is disabled
  std::wstring value;           // the stored value, empty after loading
  ExtraField* next = nullptr;   // next field of the list, owned by the list
};

// A singly linked list that owns its fields, in the order they were loaded.
class ExtraFieldList {
 public:
  // An empty list, then LoadExtraFields.
  ExtraFieldList();
  ~ExtraFieldList();
  ExtraFieldList(const ExtraFieldList&) = delete;
  ExtraFieldList& operator=(const ExtraFieldList&) = delete;

  // Loads the field definitions; true when any was loaded. Loads none yet.
  bool LoadExtraFields();
  // The field at `index` (walking from the head; below 0 gives the head), or none.
  ExtraField* FieldAt(int index) const noexcept;
  // Destroys every field.
  void Clear() noexcept;

  ExtraField* head = nullptr;
};

}  // namespace reports
