/*
 * Copies each report field definition into a plain column value, one for one and in list order; a
 * null list gives no columns.
 */
#include "ui/controls/drive_list/extra_field_columns.h"

#include <climits>

#include "reports/extra_field_list.h"

namespace ui {

std::vector<ExtraFieldColumn> ReadExtraFieldColumns(const reports::ExtraFieldList* fields) {
  std::vector<ExtraFieldColumn> columns;
  if (!fields) return columns;
  for (const reports::ExtraField& field : *fields) {
    ExtraFieldColumn column;
    column.title = field.title;
    // An unsigned width above INT_MAX could turn negative in the cast, so it is capped: 3000000000
    // becomes 2147483647.
    column.width = field.width > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(field.width);
    column.initialText = field.defaultValue;
    column.mandatory = field.IsMandatory();
    column.readOnly = field.disabled != 0;
    columns.push_back(std::move(column));
  }
  return columns;
}

}  // namespace ui
