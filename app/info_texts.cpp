/*
 * Builds both texts from the current settings; a part whose setting is off stays empty.
 */
#include "app/info_texts.h"

#include "framework/text_format.h"

InfoTexts ComposeInfoTexts(const settings::SettingsStore& settings,
                           const std::function<std::wstring(const std::wstring& key)>& text) {
  InfoTexts texts;
  // The method number is part of the key: 3 gives "shred_algo_description_3".
  texts.info = text(framework::FormatText(L"shred_algo_description_%d", settings.GetShredAlgo()));
  if (settings.GetFormatDrive()) texts.info += L"\n\n" + text(L"info_format_auto");
  if (settings.GetStartAuto()) texts.warning = text(L"warning_start_auto");
  return texts;
}
