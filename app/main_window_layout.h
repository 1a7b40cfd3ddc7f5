// Where the main window's parts go, in pixels of the dialog's client area: the three header buttons
// side by side in the top right corner (Settings at the right edge, About to its left, Update to the
// left of About), the grey panel picture centred with its top at y = 410, and the info and warning
// texts on it.
#pragma once

#include <windows.h>

namespace layout {

// The template's window is taller than the window shows: its bottom strip is not used.
inline constexpr int kDialogHeightReduction = 32;
inline constexpr int kPanelTop = 410;
// The info texts are a little taller than their template places.
inline constexpr int kInfoTextExtraHeight = 10;

struct HeaderButtonPlaces {
  int settingsX;
  int aboutX;
  int updateX;
};
// Left edges (at y = 0) for buttons of the given widths.
HeaderButtonPlaces PlaceHeaderButtons(int clientWidth, int settingsWidth, int aboutWidth, int updateWidth);

// The panel picture of that size, centred horizontally.
RECT PanelRect(int clientWidth, SIZE picture);

// An info text at its template place, made taller and kept inside the panel (margin 8 pixels) when it
// would reach past it.
RECT InfoTextRect(RECT templatePlace, const RECT& panel);

}  // namespace layout
