// The demo host's command line: every option, the stick specifications, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_options.h"

namespace {

using demo::ParseDemoOptions;

TEST(DemoOptionsTest, EveryOptionIsTaken) {
  demo::ParsedOptions parsed = ParseDemoOptions(
      {L"--stick", L"C:\\a.img", L"--stick", L"b.img,serial=ABC123,label=backup", L"--algorithm", L"6", L"--format",
       L"--report-folder", L"C:\\reports", L"--erase-all", L"--quit-when-done", L"--abort-after", L"2"});
  ASSERT_TRUE(parsed.options) << std::string(parsed.error.begin(), parsed.error.end());
  const demo::DemoOptions& options = *parsed.options;
  ASSERT_EQ(2u, options.sticks.size());
  EXPECT_EQ(L"C:\\a.img", options.sticks[0].imageFile);
  EXPECT_EQ("", options.sticks[0].serial);
  EXPECT_EQ(L"", options.sticks[0].label);
  EXPECT_EQ(L"b.img", options.sticks[1].imageFile);
  EXPECT_EQ("ABC123", options.sticks[1].serial);
  EXPECT_EQ(L"BACKUP", options.sticks[1].label) << "as FAT keeps labels";
  EXPECT_EQ(6, options.algorithm.value_or(-1));
  EXPECT_TRUE(options.format);
  EXPECT_EQ(L"C:\\reports", options.reportFolder);
  EXPECT_TRUE(options.eraseAll);
  EXPECT_TRUE(options.quitWhenDone);
  EXPECT_EQ(2, options.abortAfterSeconds.value_or(-1));

  demo::ParsedOptions none = ParseDemoOptions({});
  ASSERT_TRUE(none.options);
  EXPECT_TRUE(none.options->sticks.empty()) << "the default sticks";
  EXPECT_FALSE(none.options->algorithm);
  EXPECT_FALSE(none.options->eraseAll || none.options->quitWhenDone || none.options->format);
}

TEST(DemoOptionsTest, WhatCannotBeUsedIsRefusedWithAReason) {
  const std::vector<std::vector<std::wstring>> refused = {
      {L"--stick"},
      {L"--stick", L""},
      {L"--stick", L",serial=ABC"},
      {L"--stick", L"a.img,serial="},
      {L"--stick", L"a.img,serial=AB-12"},
      {L"--stick", L"a.img,serial=ABCDEFGHIJKLMNOPQRSTU"},
      {L"--stick", L"a.img,label=TWELVE_CHARS"},
      {L"--stick", L"a.img,label=a/b"},
      {L"--stick", L"a.img,colour=red"},
      {L"--algorithm", L"-1"},
      {L"--algorithm", L"six"},
      {L"--algorithm"},
      {L"--report-folder"},
      {L"--abort-after"},
      {L"--abort-after", L"-2"},
      {L"--erase"},
      {L"stick.img"},
  };
  for (const std::vector<std::wstring>& arguments : refused) {
    demo::ParsedOptions parsed = ParseDemoOptions(arguments);
    std::wstring shown;
    for (const std::wstring& argument : arguments) shown += argument + L" ";
    EXPECT_FALSE(parsed.options) << std::string(shown.begin(), shown.end());
    EXPECT_FALSE(parsed.error.empty());
  }
}

}  // namespace
