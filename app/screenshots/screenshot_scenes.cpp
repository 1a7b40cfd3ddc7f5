// The scenes of the README's screenshots: the real main window on its template, in the language named
// by PERIMO_SCREENSHOT_LANGUAGE (a pack's code: NTV for English, DEU), with the sticks of a simulated
// machine whose erasures are reported through the real progress callback. Each scene is one test; once
// the window shows it, the scene writes the window's place on the screen ("left top width height") to
// the file PERIMO_SCREENSHOT_READY and keeps the window open until the file PERIMO_SCREENSHOT_DONE
// exists (at most 60 s). app/screenshots/take_screenshots.sh runs them and takes the pictures.
//
// Not a test of the program: it is built with the tests but not run by ctest.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/progress/progress_callback.h"
#include "app/tests/window_driver.h"
#include "localisation/language_manager.h"
#include "platform/clock.h"
#include "platform/operator_prompts.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "testing/fake_clock.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

using window_test::DrivenDialog;

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value) : std::wstring();
}

// The preferred language for the next manager (the window makes its own).
void PreferLanguage(const std::wstring& code) {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  ASSERT_NE(nullptr, languages);
  for (int i = 0; i < languages->LanguageCount(); ++i) {
    if (languages->GetString(i, L"Language_codes") == code) languages->SetLanguage(i);
  }
  languages->Release();
  delete languages;
}

class Scene : public ::testing::Test {
 protected:
  Scene() {
    machine.Plug(simulated::SystemDisk());
    const std::wstring code = Environment(L"PERIMO_SCREENSHOT_LANGUAGE");
    PreferLanguage(code.empty() ? L"NTV" : code);
  }

  void PlugTwoSticks() {
    machine.Plug(simulated::UsbStick(2, "4C530001230815", 8'004'304'896, L'E', L"BACKUP"));
    machine.Plug(simulated::UsbStick(3, "AA04012700017862", 15'518'924'800, L'F', L"PHOTOS 2023"));
  }

  // Shows the scene, tells the script where the window is and waits for its picture to be taken.
  // `after` runs once the picture is taken, before the window closes.
  void Show(const std::function<void(DrivenDialog&)>& scene, const std::function<void(DrivenDialog&)>& after = {}) {
    DrivenDialog dialog;
    dialog.script = [&](DrivenDialog& d) {
      struct After {
        const std::function<void(DrivenDialog&)>& run;
        DrivenDialog& dialog;
        testing_support::FakePrompts& prompts;
        ~After() {
          if (run) {
            run(dialog);
          } else {
            // A scene with an erasure running ends with the close question: Yes.
            prompts.AnswerNextMessageWith(IDYES);
          }
        }
      } afterwards{after, d, prompts};
      if (scene) scene(d);
      d.paintList();
      ::Sleep(1500);  // the pictures and the prompt are painted
      RECT place{};
      d.onWindowThread([&] { place = d.GetWindowRect(); });
      const std::wstring ready = Environment(L"PERIMO_SCREENSHOT_READY");
      const std::wstring done = Environment(L"PERIMO_SCREENSHOT_DONE");
      if (ready.empty()) return;
      {
        std::ofstream out(std::string(ready.begin(), ready.end()) + ".part");
        out << place.left << ' ' << place.top << ' ' << (place.right - place.left) << ' ' << (place.bottom - place.top)
            << '\n';
      }
      ::MoveFileW((ready + L".part").c_str(), ready.c_str());
      for (int i = 0; i < 600 && ::GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(100);
    };
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
  }

  void PlugFourSticks() {
    PlugTwoSticks();
    machine.Plug(simulated::UsbStick(4, "07B1170528A4", 31'037'849'600, L'G', L"TRANSFER"));
    machine.Plug(simulated::UsbStick(5, "C860008861A2", 4'009'754'624, L'H', L"KEYS"));
  }

  struct Report {
    std::int64_t afterMs;  // since the previous report
    int code;
    unsigned long long bytesLeft;
  };

  // An erasure as its worker reports it, started `elapsed` seconds before its first report, then the
  // given reports, each from a thread of its own as the engine's calls come, on the scene's clock.
  void Erase(DrivenDialog& d, std::uint32_t disk, std::int64_t elapsed, const std::vector<Report>& reports) {
    d.onWindowThread([&] {
      framework::CriticalSectionGuard guard(d.GetDriveTable()->lock);
      progress::BeginErasure(*d.GetDriveTable()->findByDeviceNumber(disk),
                             platform::SystemClock().NowSeconds() - elapsed);
      d.ShowDrive(disk);
    });
    const shredding::ProgressSink sink = d.ProgressSinkForJobs();
    for (const Report& report : reports) {
      clock.advance(report.afterMs);
      std::thread worker([&] { sink.callback(sink.context, disk, report.code, report.bytesLeft, 0, 0.0); });
      worker.join();
    }
    d.drainPosted();
  }

  // The bytes of a whole job on a stick: every pass written and read back.
  static unsigned long long JobBytes(unsigned long long stick, int passes) { return stick * 2 * passes; }

  testing_support::FakeClock clock{static_cast<std::int64_t>(std::time(nullptr))};
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  simulated::SimulatedMachine machine;
};

TEST_F(Scene, Empty) { Show(nullptr); }

TEST_F(Scene, TwoSticks) {
  PlugTwoSticks();
  Show(nullptr);
}

TEST_F(Scene, Progress) {
  PlugTwoSticks();
  // Two passes of 8 GB, 40 % done after 754 s.
  const unsigned long long job = JobBytes(8'004'304'896, 2);
  Show([&](DrivenDialog& d) { Erase(d, 2, 0, {{0, 0, job}, {754'000, 40, job - job * 2 / 5}}); });
}

// The question before the window closes under a running erasure, in the program's own message box.
TEST_F(Scene, CloseQuestion) {
  PlugTwoSticks();
  const unsigned long long job = JobBytes(8'004'304'896, 2);
  Show(
      [&](DrivenDialog& d) {
        Erase(d, 2, 0, {{0, 0, job}, {754'000, 40, job - job * 2 / 5}});
        platform::SetPromptsForTesting(nullptr);  // the real box
        d.PostMessage(WM_CLOSE);
      },
      [&](DrivenDialog& d) {
        // No keeps the erasure; the window's own close at the end is answered Yes.
        platform::SetPromptsForTesting(&prompts);
        prompts.AnswerNextMessageWith(IDYES);
        const HWND window = d.GetSafeHwnd();
        HWND box = ::GetLastActivePopup(window);
        if (box && box != window) ::PostMessageW(box, WM_COMMAND, IDNO, 0);
      });
}

// The four ends of an erasure: erased, aborted, failed and erased with a format that failed.
TEST_F(Scene, Ended) {
  PlugFourSticks();
  Show([&](DrivenDialog& d) {
    const unsigned long long first = JobBytes(8'004'304'896, 2);
    Erase(d, 2, 0, {{0, 0, first}, {600'000, 50, first / 2}, {600'000, 100, 0}, {10, 200, 0}});
    const unsigned long long second = JobBytes(15'518'924'800, 35);
    Erase(d, 3, 0, {{0, 0, second}, {900'000, 3, second - second * 3 / 100}, {400, -3, 0}});
    const unsigned long long third = JobBytes(31'037'849'600, 2);
    Erase(d, 4, 0, {{0, 0, third}, {300'000, 20, third - third / 5}, {200, -5, 0}});
    const unsigned long long fourth = JobBytes(4'009'754'624, 1);
    Erase(d, 5, 0, {{0, 0, fourth}, {130'000, 100, 0}, {10, 300, 0}, {2'000, 350, 0}, {2'000, 401, 0}});
  });
}

// The erasure station: its warning below the list, a stick erasing since the start, and a blank one
// that has just arrived counting down to its own erasure.
TEST_F(Scene, Station) {
  CTVRLanguageManager::Instance();  // names the settings' keys; the window takes the same one
  settings::SettingsStore* store = settings::GetSettingsStore();
  store->SetStartAuto(1);
  settings::WriteRegistryDword(store->KeyPath(settings::kSettingsSubKey), L"StartAutoDelay", 10, false);
  machine.Plug(simulated::UsbStick(2, "4C530001230815", 8'004'304'896, L'E', L"BACKUP"));
  const unsigned long long job = JobBytes(8'004'304'896, 2);
  Show([&](DrivenDialog& d) {
    Erase(d, 2, 0, {{0, 0, job}, {754'000, 40, job - job * 2 / 5}});
    simulated::Disk blank = simulated::UsbStick(3, "AA04012700017862", 15'518'924'800, 0);
    blank.volumes.clear();
    machine.Plug(blank);
    d.waitForPasses(2);
    d.drainPosted();
  });
}

}  // namespace
