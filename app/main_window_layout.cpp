#include "app/main_window_layout.h"

#include <algorithm>

#include "ui/controls/scaled_bitmap.h"

namespace layout {
namespace {

// `place` kept inside `panel`, `margin` from its edges, and no larger than the room there.
RECT KeepInside(RECT place, const RECT& panel, int margin) {
  if (panel.right - panel.left <= 2 * margin || panel.bottom - panel.top <= 2 * margin) return place;
  const int width = std::min<int>(place.right - place.left, panel.right - panel.left - 2 * margin);
  const int height = std::min<int>(place.bottom - place.top, panel.bottom - panel.top - 2 * margin);
  const int left = std::clamp<int>(place.left, panel.left + margin, panel.right - margin - width);
  const int top = std::clamp<int>(place.top, panel.top + margin, panel.bottom - margin - height);
  return RECT{left, top, left + width, top + height};
}

}  // namespace

int DialogHeightReduction(UINT dpi) { return ui::ScaleForDpi(kDialogHeightReduction, dpi); }

int PanelTop(UINT dpi) { return ui::ScaleForDpi(kPanelTop, dpi); }

// Works leftwards from the right edge: client width 1000 and widths 100, 80 and 60 give 900, 820
// and 760.
HeaderButtonPlaces PlaceHeaderButtons(int clientWidth, int settingsWidth, int aboutWidth, int updateWidth) {
  HeaderButtonPlaces places{};
  places.settingsX = clientWidth - settingsWidth;
  places.aboutX = places.settingsX - aboutWidth;
  places.updateX = places.aboutX - updateWidth;
  return places;
}

RECT PanelRect(int clientWidth, SIZE picture, int top) {
  SIZE shown = picture;
  if (clientWidth > 0 && picture.cx > clientWidth)
    shown = SIZE{clientWidth, ::MulDiv(picture.cy, clientWidth, picture.cx)};
  const int left = (clientWidth - shown.cx) / 2;
  return RECT{left, top, left + shown.cx, top + shown.cy};
}

int TemplateClientHeight(int templateHeight, int clientWidth, SIZE panelPicture, UINT dpi) {
  const RECT panel = PanelRect(clientWidth, panelPicture, PanelTop(dpi));
  return std::max<int>(templateHeight, panel.bottom + ui::ScaleForDpi(kBelowPanel, dpi));
}

RECT InfoTextRect(RECT place, const RECT& panel, UINT dpi) {
  place.bottom += ui::ScaleForDpi(kInfoTextExtraHeight, dpi);
  return KeepInside(place, panel, ui::ScaleForDpi(kPanelMargin, dpi));
}

RECT FollowPanel(const RECT& place, const RECT& from, const RECT& to, UINT dpi) {
  const int fromWidth = from.right - from.left;
  const int toWidth = to.right - to.left;
  RECT moved = place;
  if (fromWidth > 0 && toWidth != fromWidth) {
    moved.left = to.left + ::MulDiv(place.left - from.left, toWidth, fromWidth);
    moved.right = moved.left + ::MulDiv(place.right - place.left, toWidth, fromWidth);
  } else {
    ::OffsetRect(&moved, to.left - from.left, 0);
  }
  ::OffsetRect(&moved, 0, to.top - from.top);
  return KeepInside(moved, to, ui::ScaleForDpi(kPanelMargin, dpi));
}

}  // namespace layout
