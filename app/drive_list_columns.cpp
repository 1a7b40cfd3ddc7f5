/*
 * Adds the fixed columns in table order, so an entry's position in the table is also its column
 * index.
 */
#include "app/drive_list_columns.h"

#include "localisation/language_manager.h"

void InsertDriveListColumns(const framework::CListCtrl& list, CTVRLanguageManager* language) {
  int index = 0;
  for (const DriveListColumn& column : kDriveListColumns) {
    const std::wstring heading = language ? language->GetText(column.key) : std::wstring();
    list.InsertColumn(index++, heading, LVCFMT_LEFT, column.width);
  }
}
