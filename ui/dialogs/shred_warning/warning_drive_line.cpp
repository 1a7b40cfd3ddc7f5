#include "ui/dialogs/shred_warning/warning_drive_line.h"

namespace ui {
namespace {

std::wstring LettersText(const std::string& letters) {
  std::wstring text;
  for (char letter : letters) {
    if (letter < 'A' || letter > 'Z') continue;
    if (!text.empty()) text += L", ";
    text += static_cast<wchar_t>(letter);
    text += L':';
  }
  return text;
}

}  // namespace

std::wstring WarningDriveLine(const discovery::DriveIdentity& drive, const std::string& letters,
                              const std::function<std::wstring(const wchar_t* key)>& text) {
  std::wstring pattern = text(L"shred_warning_drive");
  if (pattern.empty()) pattern = L"{name}, {size}, {serial}, {letters}";
  std::wstring letterText = LettersText(letters);
  if (letterText.empty()) letterText = text(L"shred_warning_no_letter");
  struct Place {
    const wchar_t* name;
    const std::wstring& value;
  };
  const Place places[] = {{L"{name}", drive.deviceName},
                          {L"{size}", drive.sizeText},
                          {L"{serial}", drive.serialNumber},
                          {L"{letters}", letterText}};
  // One pass over the pattern, a text of a language pack: the values (from the disk) are copied as they
  // are and never read as places or as a format.
  std::wstring line;
  for (std::size_t at = 0; at < pattern.size();) {
    bool filled = false;
    for (const Place& place : places) {
      const std::wstring name(place.name);
      if (pattern.compare(at, name.size(), name) == 0) {
        line += place.value;
        at += name.size();
        filled = true;
        break;
      }
    }
    if (!filled) line += pattern[at++];
  }
  return line;
}

}  // namespace ui
