// Skin pictures from the language packs into picture controls: the language manager says where a
// picture lies, the control loads and shows it.
#pragma once

#include <string>

class CPictureEx;
class CTVRLanguageManager;

// Loads the picture for `key` (index -1 = current language) into the control and shows it. False
// when the key has no picture (the manager has told the operator) or the picture does not load; the
// control then keeps its previous picture.
bool LoadLanguagePicture(CPictureEx& picture, CTVRLanguageManager& languages, const std::wstring& key,
                         const wchar_t* type = L"JPG", int index = -1);
