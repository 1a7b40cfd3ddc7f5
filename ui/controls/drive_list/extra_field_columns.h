// What the drive list needs of the extra report fields that administrators define: one column and one
// edit box per field. This is the one place that reads the report fields' definitions; the list and
// the window see only these plain values.
#pragma once

#include <string>
#include <vector>

namespace reports {
class ExtraFieldList;
}

namespace ui {

struct ExtraFieldColumn {
  std::wstring title;        // column header
  int width = 60;            // column width in pixels
  std::wstring initialText;  // what a new row's edit box holds
  bool mandatory = false;    // no erasure starts while the box is empty; drawn on light red
  bool readOnly = false;     // the box is disabled
};

// The columns of the fields in their definition order; none for no list.
std::vector<ExtraFieldColumn> ReadExtraFieldColumns(const reports::ExtraFieldList* fields);

}  // namespace ui
