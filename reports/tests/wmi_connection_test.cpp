// System information from WMI under Wine: the operating system's name, integer properties, the
// apartment a connection needs, and connections of several threads side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/com_ptr.h"
#include "reports/wmi_connection.h"

namespace {

TEST(WmiConnection, AnswersTheOperatingSystemsNameWhole) {
  framework::ComApartment com(COINIT_MULTITHREADED);
  reports::WmiConnection wmi;
  ASSERT_TRUE(wmi.Connect());
  const std::wstring name = wmi.OperatingSystemName();
  EXPECT_FALSE(name.empty());
  EXPECT_NE(std::wstring::npos, name.find(L"Windows"));
  EXPECT_NE(std::wstring::npos, name.find(L'|')) << "the parts after the name come back too";
  for (wchar_t c : name) EXPECT_TRUE(c >= 11 && c <= 124) << int(c);
  // An integer comes back in decimal.
  const std::wstring language = wmi.QueryProperty(L"Win32_OperatingSystem", L"OSLanguage");
  ASSERT_FALSE(language.empty());
  EXPECT_EQ(std::wstring::npos, language.find_first_not_of(L"0123456789")) << language.size();
  EXPECT_EQ(L"", wmi.QueryProperty(L"Win32_OperatingSystem", L"NoSuchProperty"));
  EXPECT_EQ(L"", wmi.QueryProperty(L"No_Such_Class", L"Name"));
  // Connecting again replaces this connection only, and it answers as before.
  ASSERT_TRUE(wmi.Connect());
  EXPECT_EQ(name, wmi.OperatingSystemName());
}

TEST(WmiConnection, NeedsTheMultithreadedApartment) {
  std::thread([] {
    reports::WmiConnection notInCom;
    EXPECT_FALSE(notInCom.Connect());
    framework::ComApartment sta(COINIT_APARTMENTTHREADED);
    reports::WmiConnection wmi;
    EXPECT_FALSE(wmi.Connect()) << "a single-threaded apartment (the window's thread) gets none";
    EXPECT_EQ(L"", wmi.OperatingSystemName());
  }).join();
}

// Workers connect and ask at the same time; one that cannot connect takes nothing from the others.
TEST(WmiConnection, SeveralWorkersEachWithTheirOwnConnection) {
  std::atomic<int> answered{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      framework::ComApartment com(COINIT_MULTITHREADED);
      reports::WmiConnection wmi;
      if (!wmi.Connect()) return;
      for (int round = 0; round < 5; ++round) {
        if (!wmi.OperatingSystemName().empty()) ++answered;
      }
    });
  }
  workers.emplace_back([] {
    framework::ComApartment sta(COINIT_APARTMENTTHREADED);
    reports::WmiConnection failing;
    EXPECT_FALSE(failing.Connect());
  });
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(20, answered.load());
}

TEST(OsVersion, ThreeNumbers) {
  const std::wstring version = reports::OsVersionText();
  EXPECT_EQ(2, std::count(version.begin(), version.end(), L'.')) << version.size();
  EXPECT_EQ(std::wstring::npos, version.find_first_not_of(L"0123456789."));
}

}  // namespace
