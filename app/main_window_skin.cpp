/*
 * Forwards each key unchanged, pictures through LoadLanguagePicture and bitmaps straight to the
 * language manager.
 */
#include "app/main_window_skin.h"

#include "ui/controls/language_picture.h"

void LoadSkinPicture(CTVRLanguageManager& languages, CPictureEx& picture, const std::wstring& key) {
  LoadLanguagePicture(picture, languages, key, L"JPG");
}

framework::unique_hbitmap LoadSkinBitmap(CTVRLanguageManager& languages, const std::wstring& key) {
  // The caller owns the returned handle.
  return languages.LoadBitmap(key);
}
