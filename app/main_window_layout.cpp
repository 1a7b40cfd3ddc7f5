/*
 * Computes positions from sizes alone, without touching a window.
 */
#include "app/main_window_layout.h"

#include <algorithm>

namespace layout {
namespace {

constexpr int kPanelMargin = 8;

}  // namespace

// Works leftwards from the right edge: client width 1000 and widths 100, 80 and 60 give 900, 820
// and 760.
HeaderButtonPlaces PlaceHeaderButtons(int clientWidth, int settingsWidth, int aboutWidth, int updateWidth) {
  HeaderButtonPlaces places{};
  places.settingsX = clientWidth - settingsWidth;
  places.aboutX = places.settingsX - aboutWidth;
  places.updateX = places.aboutX - updateWidth;
  return places;
}

RECT PanelRect(int clientWidth, SIZE picture) {
  const int left = (clientWidth - picture.cx) / 2;
  return RECT{left, kPanelTop, left + picture.cx, kPanelTop + picture.cy};
}

RECT InfoTextRect(RECT place, const RECT& panel) {
  place.bottom += kInfoTextExtraHeight;
  // A panel with no room inside its margins leaves the text where it was, only taller.
  if (panel.right - panel.left <= 2 * kPanelMargin || panel.bottom - panel.top <= 2 * kPanelMargin) return place;
  // The size is limited before the position, which keeps each clamp's lower bound at or below its
  // upper one. In a panel from 100 to 500, a text from 450 to 650 moves to 292.
  const int width = std::min<int>(place.right - place.left, panel.right - panel.left - 2 * kPanelMargin);
  const int height = std::min<int>(place.bottom - place.top, panel.bottom - panel.top - 2 * kPanelMargin);
  const int left = std::clamp<int>(place.left, panel.left + kPanelMargin, panel.right - kPanelMargin - width);
  const int top = std::clamp<int>(place.top, panel.top + kPanelMargin, panel.bottom - kPanelMargin - height);
  return RECT{left, top, left + width, top + height};
}

}  // namespace layout
