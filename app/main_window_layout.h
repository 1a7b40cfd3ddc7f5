// Where the main window's parts go, in pixels of the dialog's client area at the window's DPI: the
// three header buttons side by side in the top right corner (Settings at the right edge, About to its
// left, Update to the left of About), the grey panel picture centred with its top at y = 410, and the
// info and warning texts on it. The pixel figures here are those at 96 DPI; every function takes the
// window's DPI and scales them by DPI / 96, so at 96 DPI the window is laid out as drawn.
#pragma once

#include <windows.h>

namespace layout {

// The template's window is taller than the window shows: its bottom strip is not used.
inline constexpr int kDialogHeightReduction = 32;
inline constexpr int kPanelTop = 410;
// The info texts are a little taller than their template places.
inline constexpr int kInfoTextExtraHeight = 10;
// The room kept between the panel's edge and a text on it.
inline constexpr int kPanelMargin = 8;
// The white below the panel, in a window as large as its template.
inline constexpr int kBelowPanel = 8;

int DialogHeightReduction(UINT dpi);
int PanelTop(UINT dpi);

struct HeaderButtonPlaces {
  int settingsX;
  int aboutX;
  int updateX;
};
// Left edges (at y = 0) for buttons of the given widths.
HeaderButtonPlaces PlaceHeaderButtons(int clientWidth, int settingsWidth, int aboutWidth, int updateWidth);

// The panel picture of that size (already scaled to the DPI), centred horizontally with its top at
// `top`; a picture wider than the client area is shown narrower, keeping its proportions.
RECT PanelRect(int clientWidth, SIZE picture, int top);

// The client height of a window as large as its template: the template's (less its bottom strip), or
// more where the panel would not fit above the bottom edge (the template's dialog units scale with the
// font, the panel's pixels with the DPI, and the font may grow less than the DPI).
int TemplateClientHeight(int templateHeight, int clientWidth, SIZE panelPicture, UINT dpi);

// An info text at its template place, made taller and kept inside the panel (with the margin) when it
// would reach past it.
RECT InfoTextRect(RECT templatePlace, const RECT& panel, UINT dpi);

// A text laid out on the panel at `from`, on the same panel at `to` (moved, or shown narrower): its
// place across the panel and its width follow the panel's width, its offset from the panel's top and
// its height stay, and it is kept inside the panel with the margin.
RECT FollowPanel(const RECT& place, const RECT& from, const RECT& to, UINT dpi);

}  // namespace layout
