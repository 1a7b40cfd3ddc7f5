// Control ids for the child windows of the drive list's rows. Every child gets an id no other child
// has, whatever the device numbers and however many rows there are: a click names its row by its id.
//
// A row button takes 1124 + its disk's device number, the id the main window has always known it by,
// when that id is free; progress bars, edit boxes and the buttons whose own id is taken (two disks with
// one number) or out of range take ids from a pool above every button id.
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>

namespace ui {

inline constexpr UINT kFirstRowButtonId = 1124;
// Own ids of row buttons end below the pool; device numbers up to 31643 keep theirs.
inline constexpr UINT kFirstPooledId = 0x8000;
// 0xFFFF is the 16-bit form of -1 (IDC_STATIC): never handed out.
inline constexpr UINT kLastPooledId = 0xFFFE;

class ChildIds {
 public:
  // The id for the button of the disk with that number; 0 when every id is taken.
  UINT TakeButtonId(std::uint32_t deviceNumber);
  // An id from the pool; 0 when every id is taken.
  UINT TakePooledId();
  // Gives an id back (0 is ignored).
  void Give(UINT id);
  bool InUse(UINT id) const { return used_.count(id) != 0; }
  std::size_t Count() const { return used_.size(); }

 private:
  std::set<UINT> used_;
  UINT nextPooled_ = kFirstPooledId;  // where the search for a free pooled id starts
};

}  // namespace ui
