// The shipped packs, loaded as the program loads them: every key the program asks for has a text in
// both languages, every picture key a resource that loads, and the erasure method texts match the
// engine's table exactly.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "components/engine/algorithms.h"
#include "components/language/language_library.h"
#include "framework/unique_resource.h"
#include "settings/system_utilities.h"
#include "ui/controls/picture_ex.h"

namespace {

// Every text key the program uses (the numbered method keys are checked against the engine below).
const wchar_t* const kTextKeys[] = {
    L"Language_codes",
    L"Language",
    L"company_ntv",
    L"product_name",
    L"dateformat",
    L"N/A",
    L"all_files",
    L"welcome_txt",
    L"question_install_update",
    L"column_start",
    L"column_name",
    L"column_device",
    L"column_progress",
    L"column_elapsed",
    L"column_time_left",
    L"column_speed",
    L"column_size",
    L"column_status",
    L"column_serial",
    L"status_aborting",
    L"status_processing",
    L"status_abort",
    L"mandatory_extra_fields",
    L"close_running_one",
    L"close_running_many",
    L"close_abort_question",
    L"info_format_auto",
    L"warning_start_auto",
    L"status_starting_in",
    L"status_start",
    L"status_shredded",
    L"status_formating",
    L"status_aborted",
    L"status_failed",
    L"status_failed_media",
    L"status_failed_write_error",
    L"OK-button",
    L"Cancel-button",
    L"shred_algo",
    L"choose_algo",
    L"Information",
    L"advanced_options",
    L"adv_start_auto",
    L"adv_format_auto",
    L"view_all_logfiles",
    L"automatic_updates",
    L"update_check",
    L"update_activate",
    L"settings_update_day",
    L"settings_update_week",
    L"settings_update_month",
    L"settings_box_language",
    L"prefered_langauge",
    L"settings_language_bad_setting",
    L"settings_language_restart",
    L"settings_shred_running",
    L"warning",
    L"do_not_show_warning_again",
    L"abort",
    L"continue",
    L"information",
    L"main_about_product_name",
    L"main_about_program_version",
    L"Close",
    // The operator's window.
    L"settings_warn_before_erasure",
    L"header_settings",
    L"header_about",
    L"header_update",
    L"about_engine_version",
    L"about_language_library_version",
    L"about_language_pack_version",
    L"about_report_component_version",
    L"about_updater_version",
    L"about_not_installed",
    L"about_copyright",
    L"about_report_folder",
    L"update_managed_by_administrator",
};

// What a picture key must lead to: jpeg picks the resource type and so the loader that
// EveryPictureKeyLoads uses, and size is compared with what was loaded.
struct PictureKey {
  const wchar_t* key;
  bool jpeg;  // else a bitmap
  SIZE size;  // {0, 0}: any size
};

// The pictures of one menu entry, such as menu_about and its two active forms, must agree to the
// pixel, so a redrawn one has to keep the size given here.
const PictureKey kPictureKeys[] = {
    {L"top", true, {}},
    {L"bott_logo", true, {}},
    {L"bott_middle", true, {}},
    {L"bott_middle_settings", true, {}},
    {L"bott_middle_about", true, {}},
    {L"bott_middle_update", true, {}},
    {L"settings_top", true, {}},
    {L"settings_bot", true, {}},
    {L"grey_usb", true, {}},
    {L"shred_warning", true, {}},
    {L"insert_usb", true, {}},
    {L"info_bkg", false, {}},
    {L"menu_settings", false, {133, 108}},
    {L"menu_settings_active", false, {133, 108}},
    {L"menu_settings_active_click", false, {133, 108}},
    {L"menu_about", false, {110, 108}},
    {L"menu_about_active", false, {110, 108}},
    {L"menu_about_active_click", false, {110, 108}},
    {L"menu_update", false, {110, 108}},
    {L"menu_update_active", false, {110, 108}},
    {L"menu_update_active_click", false, {110, 108}},
};

// A pack file and the code it must report for "Language_codes".
struct Pack {
  const wchar_t* file;
  const wchar_t* code;
};
// The English pack answers NTV, the fallback code, although its file name says ENU, so file name
// and code cannot be derived from each other.
const Pack kPacks[] = {{L"TVRLanguageKortel_ENU.dll", L"NTV"}, {L"TVRLanguageKortel_DEU.dll", L"DEU"}};

// File names are appended to this folder directly, so it has to end with a backslash.
std::wstring binFolder() { return settings::SystemUtilities().GetModulePath(false); }

// Runs each TEST_P below once per entry of kPacks, with the pack freshly loaded for every test and
// both of its exports already resolved.
class ShippedPack : public ::testing::TestWithParam<Pack> {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can call both function
  // pointers without checking them.
  void SetUp() override {
    module_.reset(LoadLibraryW((binFolder() + GetParam().file).c_str()));
    ASSERT_TRUE(module_);
    getString_ = reinterpret_cast<tvrlanguage::GetStringByStringFn>(GetProcAddress(module_.get(), "GetStringByString"));
    getBitmapId_ = reinterpret_cast<tvrlanguage::GetBitmapIdFn>(GetProcAddress(module_.get(), "GetBitmapId"));
    ASSERT_NE(nullptr, getString_);
    // A pack built with LANGUAGE_PACK_WITHOUT_PICTURES has no such export and fails here, so
    // shipped packs must be built with pictures.
    ASSERT_NE(nullptr, getBitmapId_);
  }
  // Copies the text, so the result does not depend on the pack staying loaded. A missing key comes
  // back as an empty string, which the tests use as their sign of absence.
  std::wstring text(const std::wstring& key) const { return getString_(1, key.c_str()); }
  // Builds the numbered keys: the prefix "shred_algo_short_" with 100 asks for
  // "shred_algo_short_100".
  std::wstring methodText(const wchar_t* prefix, int number) const { return text(prefix + std::to_wstring(number)); }

  // Owns the loaded pack; the two pointers below point into it and are valid only while it is
  // held.
  framework::unique_hmodule module_;
  tvrlanguage::GetStringByStringFn getString_ = nullptr;
  tvrlanguage::GetBitmapIdFn getBitmapId_ = nullptr;
};

TEST_P(ShippedPack, EveryTextKeyHasAText) {
  for (const wchar_t* key : kTextKeys) EXPECT_FALSE(text(key).empty()) << std::wstring(key).c_str();
  EXPECT_EQ(GetParam().code, text(L"Language_codes"));
  EXPECT_EQ(L"Tavrin Security", text(L"company_ntv"));
  EXPECT_EQ(L"Perimo", text(L"product_name"));
  EXPECT_EQ(L"", text(L"no_such_key"));
  // Keys are compared with wcscmp, so case matters and the upper-case form of an existing key
  // finds nothing.
  EXPECT_EQ(L"", text(L"PRODUCT_NAME"));

  // "status_failed" is a format with exactly one integer and nothing else.
  std::wstring failed = text(L"status_failed");
  // The first and the last percent sign must be the same one: "%d of %s" gives 0 and 6 and fails.
  // A text without any would pass here, as both searches give npos, so the next check demands %d.
  EXPECT_EQ(failed.find(L'%'), failed.rfind(L'%'));
  EXPECT_NE(std::wstring::npos, failed.find(L"%d"));
  // The Save As filter comes in pairs of name and pattern.
  EXPECT_NE(std::wstring::npos, text(L"all_files").find(L"|*.*"));
}

// Compares the numbered method texts with the engine's table in both directions, so a method added
// on one side only fails.
TEST_P(ShippedPack, MethodTextsAreExactlyTheEnginesMethods) {
  std::set<int> offered;
  for (const velmorad::AlgorithmInfo& method : velmorad::kAlgorithms) offered.insert(method.number);

  // Listed as the settings window lists them: each range from its start up to the first gap.
  std::set<int> listed;
  for (int first : {0, 100}) {
    // Stops at the first number without a short text. With texts for 0, 1 and 3 only 0 and 1 are
    // listed, so a gap in the numbering shows as a difference from the engine's set.
    for (int n = first; n < first + 50 && !methodText(L"shred_algo_short_", n).empty(); ++n) listed.insert(n);
  }
  EXPECT_EQ(offered, listed);
  // Covers both ranges and the numbers between them, which finds stray texts behind a gap that the
  // listing above never reaches, and methods that lack a description.
  for (int n = 0; n < 150; ++n) {
    bool isOffered = offered.count(n) == 1;
    EXPECT_EQ(isOffered, !methodText(L"shred_algo_short_", n).empty()) << n;
    EXPECT_EQ(isOffered, !methodText(L"shred_algo_description_", n).empty()) << n;
  }
  // Only the English short names must equal the engine's own; for the other pack a non-empty text
  // is enough.
  if (std::wstring(GetParam().code) == L"NTV") {
    for (const velmorad::AlgorithmInfo& method : velmorad::kAlgorithms) {
      EXPECT_EQ(method.shortName, methodText(L"shred_algo_short_", method.number)) << method.number;
    }
  }
}

TEST_P(ShippedPack, EveryPictureKeyLoads) {
  std::set<int> ids;
  for (const PictureKey& picture : kPictureKeys) {
    SCOPED_TRACE(std::wstring(picture.key).c_str());
    int id = getBitmapId_(1, picture.key);
    // Must end the test at once: cast to WORD below, -1 would become 65535 and ask for an
    // unrelated resource.
    ASSERT_NE(-1, id);
    // insert reports false for a number already seen. Windows would let a JPEG and a bitmap share
    // a number, as their resource types differ, but here each key needs its own.
    EXPECT_TRUE(ids.insert(id).second) << "shared resource number " << id;
    SIZE size{};
    if (picture.jpeg) {
      CPictureEx control;
      ASSERT_TRUE(control.LoadResourcePicture(module_.get(), static_cast<WORD>(id), L"JPG"));
      size = control.GetPictureSize();
    } else {
      framework::unique_hbitmap bitmap(LoadBitmapW(module_.get(), MAKEINTRESOURCEW(static_cast<WORD>(id))));
      ASSERT_TRUE(bitmap);
      BITMAP info{};
      ASSERT_NE(0, GetObjectW(bitmap.get(), sizeof info, &info));
      size = {info.bmWidth, info.bmHeight};
    }
    EXPECT_GT(size.cx, 0);
    // A width of 0 in the table skips both comparisons, so an expected height alone would not be
    // checked.
    if (picture.size.cx) {
      EXPECT_EQ(picture.size.cx, size.cx);
      EXPECT_EQ(picture.size.cy, size.cy);
    }
  }
  EXPECT_EQ(-1, getBitmapId_(1, L"no_such_picture"));
}

// The list thread and every shred worker ask for texts while the window does.
TEST_P(ShippedPack, TextsAnswerManyThreadsAtOnce) {
  // Filled before any thread starts and only read afterwards, so it needs no lock. This pass also
  // makes the pack load its text table, so the threads below exercise lookups, not the first load.
  std::vector<std::wstring> expected;
  for (const wchar_t* key : kTextKeys) expected.push_back(text(key));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        for (std::size_t k = 0; k < std::size(kTextKeys); ++k) {
          // Compares the characters, not the pointers. Mismatches are only counted here and judged
          // once after the join.
          if (getString_(1, kTextKeys[k]) != expected[k]) ++wrong;
        }
      }
    });
  }
  // The threads hold references to the locals above, so all must have finished before the count is
  // read and the function returns.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
}

// Every code other than NTV is named "German", so a third pack needs a name of its own here: gtest
// requires the names within a suite to be unique.
INSTANTIATE_TEST_SUITE_P(Packs, ShippedPack, ::testing::ValuesIn(kPacks), [](const auto& info) {
  return info.param.code == std::wstring(L"NTV") ? "English" : "German";
});

// Goes through the library as the program does: count first, then a table of that size, then the
// filled entries.
TEST(ShippedPacks, BothHoldTheSameKeysAndTheLibraryAcceptsBoth) {
  const std::wstring folder = binFolder();
  framework::unique_hmodule library(LoadLibraryW((folder + tvrlanguage::kLibraryFileName).c_str()));
  ASSERT_TRUE(library);
  auto amount =
      reinterpret_cast<tvrlanguage::GetAmountLanguagesFn>(GetProcAddress(library.get(), "GetAmountLanguages"));
  auto languages = reinterpret_cast<tvrlanguage::GetLanguagesFn>(GetProcAddress(library.get(), "GetLanguages"));
  ASSERT_TRUE(amount && languages);
  // The library accepts only packs with the same major number as this text, so a test program
  // stamped with another major version finds no packs.
  const std::wstring version = settings::SystemUtilities().GetFileVersionText(L"");
  // Has to come before GetLanguages, which fills no more entries than this call counted. The exact
  // 2 also means that any further acceptable pack in the folder fails the test.
  ASSERT_EQ(2, amount(folder.c_str(), tvrlanguage::kPackPattern, version.c_str()));
  std::vector<tvrlanguage::LanguageFileInfo> table(2);
  ASSERT_EQ(2, languages(folder.c_str(), tvrlanguage::kPackPattern, version.c_str(), table.data()));
  EXPECT_EQ(L"DEU", std::wstring(table[0].code));  // reported by file name
  EXPECT_EQ(L"Deutsch", std::wstring(table[0].name));
  EXPECT_EQ(folder + L"TVRLanguageKortel_DEU.dll", table[0].path);
  EXPECT_EQ(L"NTV", std::wstring(table[1].code));
  EXPECT_EQ(L"English", std::wstring(table[1].name));
}

}  // namespace
