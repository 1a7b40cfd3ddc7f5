/*
 * Hands out control ids and records them in used_, where each stays taken until Give() removes it.
 */
#include "ui/controls/drive_list/child_ids.h"

namespace ui {

UINT ChildIds::TakeButtonId(std::uint32_t deviceNumber) {
  // Compared before adding, so a huge device number cannot wrap round to a low id.
  if (deviceNumber < kFirstPooledId - kFirstRowButtonId) {
    const UINT own = kFirstRowButtonId + deviceNumber;
    if (used_.insert(own).second) return own;
  }
  return TakePooledId();
}

UINT ChildIds::TakePooledId() {
  constexpr UINT kPoolSize = kLastPooledId - kFirstPooledId + 1;
  for (UINT tried = 0; tried < kPoolSize; ++tried) {
    const UINT id = nextPooled_;
    nextPooled_ = id == kLastPooledId ? kFirstPooledId : id + 1;
    if (used_.insert(id).second) return id;
  }
  return 0;
}

void ChildIds::Give(UINT id) {
  if (id != 0) used_.erase(id);
}

}  // namespace ui
