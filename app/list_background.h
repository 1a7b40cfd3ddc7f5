// The drive list's background: the program's faint stick (bitmap 144) in the lower right of the list,
// at 98 % of the free width and 70 % of the free height.
//
// The picture is composed into a bitmap of the list's size and given to the list at offset 0, so that
// it stands in the same place whether or not the list honours background offsets (Wine's places every
// background at the top left).
#pragma once

#include <windows.h>

#include "framework/unique_resource.h"

// A bitmap of `listSize` in `background` with `picture` at the place above; none on failure.
framework::unique_hbitmap ComposeListBackground(HBITMAP picture, SIZE listSize, COLORREF background);

// The top left corner of a picture of `picture` size at those percentages of the free room.
POINT BackgroundPlace(SIZE listSize, SIZE picture);

// Sets the list's background to the composed picture; the list owns it from then on.
bool SetListBackgroundPicture(HWND list, HBITMAP picture);
