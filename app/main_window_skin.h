// The main window's skin from the language pack: pictures into picture controls and bitmaps for the
// header buttons and the panel, by key, in the current language. The one place where the window asks
// the language manager for pictures.
#pragma once

#include <string>

#include "framework/unique_resource.h"
#include "localisation/language_manager.h"
#include "ui/controls/picture_ex.h"

// Loads the JPEG picture for `key` into the control and shows it; the control keeps its previous
// picture when the key has none.
void LoadSkinPicture(CTVRLanguageManager& languages, CPictureEx& picture, const std::wstring& key);
// The bitmap for `key`, or none.
framework::unique_hbitmap LoadSkinBitmap(CTVRLanguageManager& languages, const std::wstring& key);
