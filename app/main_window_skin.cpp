#include "app/main_window_skin.h"

void LoadSkinPicture(CTVRLanguageManager& languages, CPictureEx& picture, const std::wstring& key) {
  languages.LoadPicture(picture, key, L"JPG");
}

framework::unique_hbitmap LoadSkinBitmap(CTVRLanguageManager& languages, const std::wstring& key) {
  return framework::unique_hbitmap(languages.LoadBitmap(key));
}
