// What a list thread takes on at its construction: the listing switch from the settings.
#include "discovery/list_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/registry.h"
#include "settings/settings_store.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

class ListThreadTest : public ::testing::Test {
 protected:
  // With show at 0 the stored setting decides; 1 shows fixed drives whatever is stored. Only the
  // constructed object is examined.
  std::unique_ptr<CTVRListThread> construct(BYTE show = 0) {
    return std::make_unique<CTVRListThread>(nullptr, discovery::OpenForLength{}, show);
  }
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
};

TEST_F(ListThreadTest, FixedDrivesFromTheSettingUnlessForced) {
  // Nothing has been stored yet, so the default is to hide fixed drives.
  EXPECT_FALSE(construct(0)->ShowsFixedDrives());
  EXPECT_TRUE(construct(1)->ShowsFixedDrives());
  const std::wstring key = settings::GetSettingsStore()->KeyPath(settings::kSettingsSubKey);
  ASSERT_EQ(ERROR_SUCCESS, settings::WriteRegistryDword(key, L"ShowFixedDrives", 2, true));
  // The setting is taken at construction, so a new object is built after each write. The value 2
  // shows that the comparison is with 1 and not with any non-zero number.
  EXPECT_FALSE(construct(0)->ShowsFixedDrives()) << "only 1 switches it on";
  ASSERT_EQ(ERROR_SUCCESS, settings::WriteRegistryDword(key, L"ShowFixedDrives", 1, true));
  EXPECT_TRUE(construct(0)->ShowsFixedDrives());
  EXPECT_TRUE(prompts.messages().empty()) << "a list thread never talks to the operator";
}

}  // namespace
