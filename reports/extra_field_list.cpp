#include "reports/extra_field_list.h"

namespace reports {

ExtraFieldList::ExtraFieldList() { LoadExtraFields(); }

ExtraFieldList::~ExtraFieldList() { Clear(); }

bool ExtraFieldList::LoadExtraFields() { return head != nullptr; }

ExtraField* ExtraFieldList::FieldAt(int index) const noexcept {
  ExtraField* field = head;
  for (int i = 0; field && i < index; ++i) field = field->next;
  return field;
}

void ExtraFieldList::Clear() noexcept {
  while (head) {
    std::unique_ptr<ExtraField> field(head);
    head = field->next;
  }
}

}  // namespace reports
