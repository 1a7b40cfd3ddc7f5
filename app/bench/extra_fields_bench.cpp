// Benchmark of the main window with many extra report fields: for 10, 300 and 1000 fields defined in
// the registry (every tenth mandatory), the real window with three sticks is opened, and the time from
// its creation to the end of its first paint with the sticks' rows, their buttons and edit boxes is
// printed (the window answers the operator from then on), with the parts it is made of.
//
// Run by hand (not a ctest):
//   scripts/wine-run.sh --build build/win64 --arch win64 --display -- build/win64/bin/extra_fields_bench.exe
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "app/bench/bench_clock.h"
#include "app/tests/window_driver.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

using bench::Milliseconds;
using bench::Now;

void SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void SetDword(HKEY key, const wchar_t* name, DWORD value) {
  ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void DefineFields(int count) {
  for (int i = 0; i < count; ++i) {
    wchar_t name[128];
    std::swprintf(name, 128, L"Software\\Tavrin Security\\Quorvel XML Reports\\Perimo\\ExtraFields\\Extra%04d", i);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, name, 0, nullptr, 0,
                                               KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr));
    SetString(key, L"Name", L"Field " + std::to_wstring(i));
    SetString(key, L"Default", i % 3 == 0 ? L"value " + std::to_wstring(i) : L"");
    SetDword(key, L"Mandatory", i % 10 == 0 ? 1 : 0);
    SetDword(key, L"Size", 80);
    ::RegCloseKey(key);
  }
}

struct Figures {
  double setUp = 0;       // creation until the first discovery pass has ended
  double firstPaint = 0;  // creation until the list's first paint with its rows has ended
  double repaint = 0;     // one more paint of the whole list
  int boxes = 0;          // edit boxes made by then
};

class CountingDialog : public window_test::DrivenDialog {
 public:
  LONGLONG created = 0;
};

Figures Measure(int fields) {
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  DefineFields(fields);
  simulated::SimulatedMachine machine;
  machine.Plug(simulated::SystemDisk());
  for (int i = 0; i < 3; ++i) {
    machine.Plug(simulated::UsbStick(static_cast<DWORD>(i + 1), "FIELDS" + std::to_string(i), 8'004'304'896,
                                     static_cast<wchar_t>(L'E' + i)));
  }
  Figures figures;
  CountingDialog dialog;
  dialog.script = [&](window_test::DrivenDialog& d) {
    figures.setUp = Milliseconds(Now() - dialog.created);
    EXPECT_EQ(3, d.rows());
    d.paintList();
    figures.firstPaint = Milliseconds(Now() - dialog.created);
    // PERIMO_BENCH_HOLD_MS keeps the window open that long, for a look at it.
    wchar_t hold[16] = {};
    if (::GetEnvironmentVariableW(L"PERIMO_BENCH_HOLD_MS", hold, 16) > 0) ::Sleep(static_cast<DWORD>(_wtoi(hold)));
    d.onWindowThread([&] {
      for (int row = 0; row < d.DriveList().RowCount(); ++row) {
        for (const auto& edit : d.DriveList().RowControls(row)->extraFieldEdits) figures.boxes += edit->HasWindow();
      }
      const LONGLONG from = Now();
      ::RedrawWindow(d.list(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      figures.repaint = Milliseconds(Now() - from);
    });
    EXPECT_EQ(static_cast<size_t>(fields), d.DriveList().ExtraFieldColumns().size());
  };
  dialog.created = Now();
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  return figures;
}

TEST(ExtraFieldsBench, TimeToTheFirstPaint) {
  std::printf("\nmain window with extra report fields: three sticks, from creation to the end of the first paint\n");
  for (int fields : {10, 300, 1000}) {
    const Figures figures = Measure(fields);
    std::printf(
        "  %4d fields: first paint after %8.1f ms (window set up and first pass after %8.1f ms), a "
        "repaint %6.1f ms, %d edit boxes made\n",
        fields, figures.firstPaint, figures.setUp, figures.repaint, figures.boxes);
  }
}

}  // namespace
