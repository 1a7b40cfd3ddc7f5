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
  // ASSERT ends the test here on failure, before the empty optional would be dereferenced below.
  ASSERT_TRUE(parsed.options) << std::string(parsed.error.begin(), parsed.error.end());
  const demo::DemoOptions& options = *parsed.options;
  ASSERT_EQ(2u, options.sticks.size());
  EXPECT_EQ(L"C:\\a.img", options.sticks[0].imageFile);
  EXPECT_EQ("", options.sticks[0].serial);
  EXPECT_EQ(L"", options.sticks[0].label);
  EXPECT_EQ(L"b.img", options.sticks[1].imageFile);
  EXPECT_EQ("ABC123", options.sticks[1].serial);
  EXPECT_EQ(L"BACKUP", options.sticks[1].label) << "as FAT keeps labels";
  // The parser takes no negative numbers, so -1 can only mean that the option was not set.
  EXPECT_EQ(6, options.algorithm.value_or(-1));
  EXPECT_TRUE(options.format);
  EXPECT_EQ(L"C:\\reports", options.reportFolder);
  EXPECT_TRUE(options.eraseAll);
  EXPECT_TRUE(options.quitWhenDone);
  EXPECT_EQ(2, options.abortAfterSeconds.value_or(-1));

  // An empty command line is valid and leaves the defaults, which is not the same as an error.
  demo::ParsedOptions none = ParseDemoOptions({});
  ASSERT_TRUE(none.options);
  EXPECT_TRUE(none.options->sticks.empty()) << "the default sticks";
  EXPECT_FALSE(none.options->algorithm);
  EXPECT_FALSE(none.options->eraseAll || none.options->quitWhenDone || none.options->format);
}

TEST(DemoOptionsTest, PlugsPullsAndTheStation) {
  // The first plug has two @ signs and a serial, the second neither a serial nor a delay above
  // zero. This covers the split from the right and shows that 0 is a valid time.
  demo::ParsedOptions parsed = ParseDemoOptions(
      {L"--plug", L"C:\\b@home.img,serial=NEW1@2", L"--plug", L"c.img@0", L"--pull", L"NEW1@15", L"--start-auto=0"});
  ASSERT_TRUE(parsed.options) << std::string(parsed.error.begin(), parsed.error.end());
  const demo::DemoOptions& options = *parsed.options;
  ASSERT_EQ(2u, options.plugs.size());
  EXPECT_EQ(L"C:\\b@home.img", options.plugs[0].stick.imageFile) << "the seconds follow the last @";
  EXPECT_EQ("NEW1", options.plugs[0].stick.serial);
  EXPECT_EQ(2, options.plugs[0].atSeconds);
  EXPECT_EQ(L"c.img", options.plugs[1].stick.imageFile);
  EXPECT_EQ(0, options.plugs[1].atSeconds);
  ASSERT_EQ(1u, options.pulls.size());
  EXPECT_EQ("NEW1", options.pulls[0].serial);
  EXPECT_EQ(15, options.pulls[0].atSeconds);
  EXPECT_TRUE(options.startAuto);
  // A delay of 0 has to stay distinct from no delay at all, which the station case below checks.
  EXPECT_EQ(0, options.startAutoDelay.value_or(-1));
  EXPECT_TRUE(options.sticks.empty()) << "plugged sticks come on top of the sticks at start";

  demo::ParsedOptions station = ParseDemoOptions({L"--start-auto"});
  ASSERT_TRUE(station.options);
  EXPECT_TRUE(station.options->startAuto);
  EXPECT_FALSE(station.options->startAutoDelay) << "the station's own default";
}

TEST(DemoOptionsTest, WhatCannotBeUsedIsRefusedWithAReason) {
  // The cases follow the parser's branches. The long serial has 21 characters and the long label
  // 12, each one over its limit. "@3" splits well but leaves no image file, and "b.img@" leaves no
  // seconds. "--start-auto=" is refused for its own empty number, before the "x" after it is
  // looked at.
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
      {L"--plug", L"b.img"},
      {L"--plug", L"b.img@"},
      {L"--plug", L"b.img@soon"},
      {L"--plug", L"@3"},
      {L"--plug", L"b.img,colour=red@3"},
      {L"--pull", L"NEW1"},
      {L"--pull", L"NE-W1@3"},
      {L"--pull"},
      {L"--start-auto=", L"x"},
      {L"--start-auto=-1"},
      {L"--start-autox"},
  };
  // EXPECT rather than ASSERT lets the loop go on after a failure, so one run shows every case
  // that was wrongly accepted.
  for (const std::vector<std::wstring>& arguments : refused) {
    demo::ParsedOptions parsed = ParseDemoOptions(arguments);
    // The arguments are joined only to name the failing case in the message.
    std::wstring shown;
    for (const std::wstring& argument : arguments) shown += argument + L" ";
    EXPECT_FALSE(parsed.options) << std::string(shown.begin(), shown.end());
    EXPECT_FALSE(parsed.error.empty());
  }
}

}  // namespace
