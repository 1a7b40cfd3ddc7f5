// The extra report fields that administrators define in the registry: one ExtraField per definition.
// The drive list gives each field an edit box in every row; the definitions themselves are plain data,
// so a job can share the list it started with (std::shared_ptr<const ExtraFieldList>) while the
// window replaces its own after the settings dialog.
//
// Definitions live under HKEY_LOCAL_MACHINE (64-bit view), one sub-key per field:
//   Software\<company>\Quorvel XML Reports\<product>\ExtraFields   this product's fields
//   Software\<company>\Quorvel XML Reports\ExtraFields             fields shared by all products
// with the values "Name", "Default" (strings), "Mandatory", "Size", "Disabled" (DWORDs). Only sub-keys
// whose names begin with "Info" or "Extra" (any case) are fields; "Info" fields come first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reports {

struct ExtraField {
  std::wstring key;             // the definition's sub-key name, as stored
  std::wstring title;           // column title and report title
  std::wstring defaultValue;    // initial text of the box
  std::uint32_t mandatory = 0;  // non-zero: no erasure while the box is empty
  std::uint32_t width = 60;     // column width in pixels (a stored 0 means 60)
  std::uint32_t disabled = 0;   // non-zero: the box is disabled

  // A disabled box cannot be filled in, so its field is never mandatory (else no erasure could start).
  bool IsMandatory() const noexcept { return mandatory != 0 && disabled == 0; }
};

// True when a field's text holds nothing but blanks: a mandatory field so filled counts as empty.
bool IsBlankFieldText(const std::wstring& text) noexcept;

inline constexpr std::uint32_t kDefaultFieldWidth = 60;

// The fields in the order they were loaded.
class ExtraFieldList {
 public:
  // Loads the definitions of the current company and product (LoadExtraFields).
  ExtraFieldList();
  // A list of the given definitions, loading nothing.
  explicit ExtraFieldList(std::vector<ExtraField> fields) noexcept;

  // Loads the field definitions for the company and product texts of the current language; true when
  // any field was loaded. The product's own definitions, when they hold any field, hide the shared ones.
  bool LoadExtraFields();
  // Loads the definitions for the given company and product texts (the product empty: only the shared
  // key).
  bool LoadExtraFields(const std::wstring& company, const std::wstring& product);
  // Appends the fields whose sub-key names begin with `prefix` from the product's key (the shared key
  // when the product's does not exist or `product` is empty); true when the list is not empty after.
  bool LoadFromKey(const std::wstring& company, const std::wstring& product, const std::wstring& prefix);

  // The field at `index` (below 0 gives the first), or none.
  const ExtraField* FieldAt(int index) const noexcept;
  std::size_t size() const noexcept { return fields_.size(); }
  bool empty() const noexcept { return fields_.empty(); }
  const std::vector<ExtraField>& fields() const noexcept { return fields_; }
  std::vector<ExtraField>::const_iterator begin() const noexcept { return fields_.begin(); }
  std::vector<ExtraField>::const_iterator end() const noexcept { return fields_.end(); }
  // Forgets every field.
  void Clear() noexcept { fields_.clear(); }

 private:
  std::vector<ExtraField> fields_;
};

// "Software\<company>\Quorvel XML Reports", the report product's own key.
std::wstring ReportProductKey(const std::wstring& company);

}  // namespace reports
