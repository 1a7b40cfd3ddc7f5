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

void ExtraFieldList::HideEditControls() const noexcept {
  for (ExtraField* field = head; field; field = field->next) {
    if (field->edit && field->edit->HasWindow()) field->edit->ShowWindow(SW_HIDE);
  }
}

}  // namespace reports
