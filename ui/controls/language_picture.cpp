/*
 * Finds a key's picture through the language manager and has the picture control decode it, then
 * show it.
 */
#include "ui/controls/language_picture.h"

#include "framework/trace.h"
#include "localisation/language_manager.h"
#include "ui/controls/picture_ex.h"

bool LoadLanguagePicture(CPictureEx& picture, CTVRLanguageManager& languages, const std::wstring& key,
                         const wchar_t* type, int index) {
  const std::optional<PackPicture> found = languages.FindPicture(key, index);
  if (!found) return false;
  if (!picture.LoadResourcePicture(found->module, found->id, type)) {
    framework::Trace(L"Picture: \"%ls\" (resource %u) does not load", key.c_str(), static_cast<unsigned>(found->id));
    return false;
  }
  // The result is ignored: a picture loaded before the control has a window still counts as
  // success.
  picture.ShowPicture();
  return true;
}
