// The drive list's rows in the real main window with disks of a simulated machine: the row controls
// made by the first paint and placed over their cells, following scrolling, the clicks of row buttons
// reaching the window, distinct ids for any device number, mandatory fields in light red, and the
// progress callback's changes reaching the rows through the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/progress/progress_callback.h"
#include "app/tests/window_driver.h"
#include "localisation/language_manager.h"
#include "platform/clock.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "reports/extra_field_list.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/controls/drive_list/drive_list_columns.h"
#include "ui/controls/drive_list/row_texts.h"

namespace {

using window_test::DrivenDialog;

constexpr LONGLONG kEightGB = 8'004'304'896;

// Two extra fields: a mandatory one and one with a default text.
std::shared_ptr<const reports::ExtraFieldList> Fields(std::uint32_t firstWidth = 120, std::uint32_t secondWidth = 90) {
  reports::ExtraField first;
  first.title = L"Asset tag";
  first.width = firstWidth;
  first.mandatory = 1;
  reports::ExtraField second;
  second.title = L"Ticket";
  second.width = secondWidth;
  second.defaultValue = L"T-1";
  auto fields = std::make_shared<reports::ExtraFieldList>(std::vector<reports::ExtraField>{first, second});
  return fields;
}

// The language the next language manager takes (the window makes its own).
void PreferLanguage(const std::wstring& code) {
  std::unique_ptr<CTVRLanguageManager> languages(CTVRLanguageManager::Instance());
  ASSERT_TRUE(languages != nullptr);
  for (int i = 0; i < languages->LanguageCount(); ++i) {
    if (languages->GetString(i, L"Language_codes") == code) languages->SetLanguage(i);
  }
  languages->Release();
}

class DriveRowsTest : public ::testing::Test {
 protected:
  DriveRowsTest() { machine.Plug(simulated::SystemDisk()); }

  void PlugSticks(const std::vector<DWORD>& deviceNumbers) {
    wchar_t letter = L'E';
    for (DWORD number : deviceNumbers) {
      char serial[16];
      std::snprintf(serial, sizeof serial, "ROW%07lu", static_cast<unsigned long>(number));
      machine.Plug(simulated::UsbStick(number, serial, kEightGB, letter++));
    }
  }

  // The whole child rectangle lies within the cell of `column` in `row` (as the list reports it).
  static bool OverCell(HWND list, HWND child, int row, int column) {
    RECT cell{};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    if (!::SendMessageW(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell))) return false;
    if (column == 0) {  // sub-item 0 gives the whole row: take the header's first item for its width
      RECT first{};
      HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
      ::SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
      ::MapWindowPoints(header, list, reinterpret_cast<POINT*>(&first), 2);
      cell.left = first.left;
      cell.right = first.right;
    }
    const RECT place = DrivenDialog::placeIn(child, list);
    return place.left >= cell.left && place.right <= cell.right && place.top >= cell.top &&
           place.bottom <= cell.bottom && place.right > place.left;
  }

  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  simulated::SimulatedMachine machine;
};

TEST_F(DriveRowsTest, ANewRowShowsItsBarItsStartButtonAndItsBoxesAfterItsFirstPaint) {
  PlugSticks({3});
  DrivenDialog dialog;
  dialog.SetExtraFieldLoader([] { return Fields(); });
  dialog.script = [&](DrivenDialog& d) {
    ASSERT_EQ(1, d.rows());
    d.paintList();
    d.onWindowThread([&] {
      ui::DriveRowControls* row = d.DriveList().RowControls(0);
      ASSERT_NE(nullptr, row);
      ASSERT_TRUE(row->progressBar.HasWindow());
      EXPECT_TRUE(row->progressBar.IsWindowVisible());
      EXPECT_EQ(0, row->progressBar.GetPos());
      EXPECT_TRUE(OverCell(d.list(), row->progressBar.GetSafeHwnd(), 0, ui::kColumnProgress));
      ASSERT_TRUE(row->startButton.HasWindow());
      EXPECT_EQ(L"Start", row->startButton.GetWindowText());
      EXPECT_TRUE(row->startButton.IsWindowEnabled());
      EXPECT_TRUE(OverCell(d.list(), row->startButton.GetSafeHwnd(), 0, ui::kColumnStart));
      ASSERT_EQ(2u, row->extraFieldEdits.size());
      EXPECT_EQ(L"", row->extraFieldEdits[0]->GetWindowText());
      EXPECT_EQ(L"T-1", row->extraFieldEdits[1]->GetWindowText()) << "a field's default text";
      for (int j = 0; j < 2; ++j) {
        EXPECT_TRUE(OverCell(d.list(), row->extraFieldEdits[j]->GetSafeHwnd(), 0, ui::kFixedColumnCount + j)) << j;
      }
      EXPECT_EQ((std::vector<std::wstring>{L"", L"T-1"}), d.DriveList().ExtraFieldTexts(0));
      EXPECT_TRUE(d.DriveList().MissingMandatoryField(0));
    });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

// Scrolling moves every child with its column. An edit box is made and shown only while its column
// is in view (with a thousand fields the first paint would otherwise make a thousand windows a row).
TEST_F(DriveRowsTest, HorizontalScrollingMovesEveryChildWithItsColumn) {
  PlugSticks({1, 2});
  DrivenDialog dialog;
  // Wide fields, so that the list is wider than its window on any system font.
  dialog.SetExtraFieldLoader([] { return Fields(400, 300); });
  dialog.script = [&](DrivenDialog& d) {
    d.paintList();
    auto columnLeft = [&](int column) {
      RECT item{};
      HWND header = reinterpret_cast<HWND>(::SendMessageW(d.list(), LVM_GETHEADER, 0, 0));
      ::SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&item));
      ::MapWindowPoints(header, d.list(), reinterpret_cast<POINT*>(&item), 2);
      return item;
    };
    // Every child over its cell; a box whose column is out of view hidden (or not made yet).
    auto check = [&](const char* when, int& boxesShown) {
      SCOPED_TRACE(when);
      RECT client{};
      ::GetClientRect(d.list(), &client);
      boxesShown = 0;
      for (int row = 0; row < 2; ++row) {
        ui::DriveRowControls* controls = d.DriveList().RowControls(row);
        EXPECT_TRUE(OverCell(d.list(), controls->startButton.GetSafeHwnd(), row, ui::kColumnStart));
        EXPECT_TRUE(OverCell(d.list(), controls->progressBar.GetSafeHwnd(), row, ui::kColumnProgress));
        for (int j = 0; j < 2; ++j) {
          const int column = ui::kFixedColumnCount + j;
          const RECT span = columnLeft(column);
          const bool inView = span.right > client.left && span.left < client.right;
          HWND box = controls->extraFieldEdits[j]->GetSafeHwnd();
          if (inView) {
            EXPECT_TRUE(box && ::IsWindowVisible(box)) << "column " << column;
            EXPECT_TRUE(OverCell(d.list(), box, row, column)) << "column " << column;
            ++boxesShown;
          } else {
            EXPECT_FALSE(box && ::IsWindowVisible(box)) << "column " << column;
          }
        }
      }
    };
    int shownBefore = 0, shownAfter = 0;
    int startBefore = 0, startAfter = 0;
    d.onWindowThread([&] {
      check("before", shownBefore);
      startBefore = columnLeft(ui::kColumnStart).left;
    });
    // The operator pages the scroll bar to the right.
    for (int page = 0; page < 3; ++page) ::SendMessageW(d.list(), WM_HSCROLL, SB_PAGERIGHT, 0);
    d.paintList();
    d.onWindowThread([&] {
      check("after", shownAfter);
      startAfter = columnLeft(ui::kColumnStart).left;
    });
    EXPECT_LT(startAfter - startBefore, -50) << "the list scrolled";
    EXPECT_GT(shownAfter, 0) << "the boxes scrolled into view are shown";
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

// Device numbers from 32 on, and a station with many sticks: every child has an id of its own, every
// row button keeps 1124 + its device number, and its click reaches the window as message 0 with that id.
TEST_F(DriveRowsTest, RowButtonClicksReachTheWindowAsMessageZeroForAnyDeviceNumber) {
  const std::vector<DWORD> numbers = {1, 2, 31, 40, 100, 101};
  PlugSticks(numbers);
  DrivenDialog dialog;
  dialog.SetExtraFieldLoader([] { return Fields(); });
  std::map<DWORD, UINT> buttonIds;
  std::vector<int> childIds;
  std::map<UINT, DWORD> clickedDisk;
  dialog.script = [&](DrivenDialog& d) {
    ASSERT_EQ(static_cast<int>(numbers.size()), d.rows());
    d.paintList();
    d.onWindowThread([&] {
      for (HWND child = ::GetWindow(d.list(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (child != reinterpret_cast<HWND>(::SendMessageW(d.list(), LVM_GETHEADER, 0, 0)))
          childIds.push_back(::GetDlgCtrlID(child));
      }
      for (int row = 0; row < d.rows(); ++row)
        buttonIds[d.GetDriveTable()->findByRow(row)->deviceNumber()] = d.DriveList().ButtonIdOfRow(row);
    });
    for (const auto& [number, id] : buttonIds) {
      HWND button = ::GetDlgItem(d.list(), static_cast<int>(id));
      ASSERT_NE(nullptr, button) << number;
      ::SendMessageW(button, BM_CLICK, 0, 0);
    }
    d.onWindowThread([&] {
      for (const auto& click : d.rowClicks()) {
        discovery::DriveRecordPtr record = d.DriveList().RecordOfControl(static_cast<UINT>(click.first));
        clickedDisk[static_cast<UINT>(click.first)] = record ? record->deviceNumber() : 0xFFFFFFFF;
        EXPECT_EQ(0, click.second);
      }
    });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  // Six rows, each a button, a bar and two boxes.
  EXPECT_EQ(numbers.size() * 4, childIds.size());
  EXPECT_EQ(childIds.size(), std::set<int>(childIds.begin(), childIds.end()).size()) << "an id used twice";
  ASSERT_EQ(numbers.size(), clickedDisk.size());
  for (DWORD number : numbers) {
    SCOPED_TRACE(number);
    EXPECT_EQ(1124u + number, buttonIds[number]);
    EXPECT_EQ(number, clickedDisk[1124u + number]) << "the click names its own disk";
  }
}

TEST_F(DriveRowsTest, AMandatoryFieldIsDrawnBlackOnLightRedAlsoWhenFilledIn) {
  PlugSticks({4});
  DrivenDialog dialog;
  dialog.SetExtraFieldLoader([] { return Fields(); });
  dialog.script = [&](DrivenDialog& d) {
    for (int page = 0; page < 3; ++page) ::SendMessageW(d.list(), WM_HSCROLL, SB_PAGERIGHT, 0);
    d.paintList();
    auto colours = [&](int field) {
      std::set<COLORREF> seen;
      d.onWindowThread([&] {
        HWND edit = d.DriveList().RowControls(0)->extraFieldEdits[field]->GetSafeHwnd();
        ::RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        RECT client{};
        ::GetClientRect(edit, &client);
        HDC dc = ::GetDC(edit);
        for (int y = 1; y < client.bottom - 1; ++y)
          for (int x = 1; x < client.right - 1; ++x) seen.insert(::GetPixel(dc, x, y));
        ::ReleaseDC(edit, dc);
      });
      return seen;
    };
    const std::set<COLORREF> empty = colours(0);
    EXPECT_TRUE(empty.count(RGB(255, 170, 170))) << "light red behind the empty box";
    EXPECT_FALSE(colours(1).count(RGB(255, 170, 170))) << "an optional field is not";
    // The operator clicks into the box and types: its focus and change notifications stay with the list.
    d.onWindowThread([&] {
      framework::CEdit& box = *d.DriveList().RowControls(0)->extraFieldEdits[0];
      ::SetFocus(box.GetSafeHwnd());
      box.SetWindowText(L"WWWW");
      ::SetFocus(d.list());
    });
    d.drainPosted();
    EXPECT_TRUE(d.rowClicks().empty());
    EXPECT_TRUE(d.notificationsAsMessages().empty()) << "first: " << d.notificationsAsMessages().front();
    const std::set<COLORREF> filled = colours(0);
    EXPECT_TRUE(filled.count(RGB(255, 170, 170)));
    EXPECT_TRUE(filled.count(RGB(0, 0, 0))) << "black text";
    d.onWindowThread([&] { EXPECT_FALSE(d.DriveList().MissingMandatoryField(0)); });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

// A long list scrolled down: the rows above the view keep no control in view, so no button of one disk
// ever stands over the row of another.
TEST_F(DriveRowsTest, RowsOutOfViewHideTheirControls) {
  std::vector<DWORD> numbers;
  for (DWORD number = 1; number <= 20; ++number) numbers.push_back(number);
  PlugSticks(numbers);
  DrivenDialog dialog;
  dialog.script = [&](DrivenDialog& d) {
    ASSERT_EQ(20, d.rows());
    d.paintList();
    ::SendMessageW(d.list(), WM_VSCROLL, SB_PAGEDOWN, 0);
    d.paintList();
    d.onWindowThread([&] {
      const int top = static_cast<int>(::SendMessageW(d.list(), LVM_GETTOPINDEX, 0, 0));
      const int perPage = static_cast<int>(::SendMessageW(d.list(), LVM_GETCOUNTPERPAGE, 0, 0));
      ASSERT_GT(top, 0) << "the list scrolled";
      for (int row = 0; row < d.rows(); ++row) {
        SCOPED_TRACE(row);
        ui::DriveRowControls* controls = d.DriveList().RowControls(row);
        const bool inView = row >= top && row < top + perPage;
        EXPECT_EQ(inView, controls->startButton.IsWindowVisible());
        EXPECT_EQ(inView, controls->progressBar.IsWindowVisible());
        if (inView) {
          EXPECT_TRUE(OverCell(d.list(), controls->startButton.GetSafeHwnd(), row, ui::kColumnStart));
        }
      }
    });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

// Erasures report from their own threads through the callback; the window shows every change in the
// row from the record: bar, elapsed time, time left, speed, status text and the button.
TEST_F(DriveRowsTest, TheCallbacksChangesReachTheRowsThroughTheWindow) {
  PlugSticks({5, 6});
  DrivenDialog dialog;
  dialog.script = [&](DrivenDialog& d) {
    const shredding::ProgressSink sink = d.ProgressSinkForJobs();
    auto report = [&](std::uint32_t disk, int code, unsigned long long bytesLeft = 0, double speed = 0.0) {
      std::thread worker([&] { sink.callback(sink.context, disk, code, bytesLeft, 0, speed); });
      worker.join();
      d.drainPosted();
    };
    struct RowView {
      int bar;
      LRESULT barState;
      COLORREF barColour;
      std::wstring elapsed, left, speed, status, caption;
      bool enabled;
    };
    auto view = [&](int row) {
      RowView seen{};
      d.onWindowThread([&] {
        ui::DriveRowControls* controls = d.DriveList().RowControls(row);
        seen.bar = controls->progressBar.GetPos();
        // Wine keeps no state (PBM_GETSTATE always answers normal): the colour shows it there.
        seen.barState = static_cast<LRESULT>(controls->barState);
        seen.barColour = static_cast<COLORREF>(controls->progressBar.SendMessage(PBM_GETBARCOLOR));
        seen.elapsed = d.cell(row, ui::kColumnElapsed);
        seen.left = d.cell(row, ui::kColumnTimeLeft);
        seen.speed = d.cell(row, ui::kColumnSpeed);
        seen.status = d.cell(row, ui::kColumnStatus);
        seen.caption = controls->startButton.GetWindowText();
        seen.enabled = controls->startButton.IsWindowEnabled();
      });
      return seen;
    };
    d.paintList();
    // Start (as the erasure command does it): the row shows a fresh run.
    d.onWindowThread([&] {
      framework::CriticalSectionGuard guard(d.GetDriveTable()->lock);
      progress::BeginErasure(*d.GetDriveTable()->findByDeviceNumber(5), platform::SystemClock().NowSeconds() - 754);
    });
    d.onWindowThread([&] { d.ShowDrive(5); });
    RowView row = view(0);
    EXPECT_EQ(L"Erasing...", row.status);
    EXPECT_EQ(L"Abort", row.caption);
    EXPECT_EQ(L"", row.elapsed);

    report(5, 40, 3ull * 1024 * 1048576, 16.0);  // the engine's first report: 3 GiB to go
    row = view(0);
    EXPECT_EQ(40, row.bar);
    EXPECT_EQ(static_cast<LRESULT>(ui::BarState::Normal), row.barState);
    EXPECT_TRUE(row.elapsed == L"00:12:34" || row.elapsed == L"00:12:35") << row.elapsed.c_str();
    EXPECT_EQ(L"-:--:--", row.left) << "no estimate before two seconds of data";
    EXPECT_EQ(L"0.00 MB/s", row.speed) << "nothing done yet, whatever the engine's own figure";
    EXPECT_EQ(L"Erasing...", row.status);

    report(5, 200);
    report(5, 300);
    row = view(0);
    EXPECT_EQ(L"Formatting...", row.status);
    EXPECT_FALSE(row.enabled) << "a format cannot be aborted";
    report(5, 350);
    EXPECT_EQ(50, view(0).bar);
    report(5, 400);
    row = view(0);
    EXPECT_EQ(L"Erased", row.status);
    EXPECT_EQ(L"Start", row.caption);
    EXPECT_TRUE(row.enabled);
    EXPECT_EQ(L"00:00:00", row.left);
    // The other ends of a good erasure: a format that failed, and a report that could not be written.
    report(5, 401);
    EXPECT_EQ(L"Erased; format failed", view(0).status);
    report(5, 500);
    row = view(0);
    EXPECT_EQ(L"Report missing: the erasure report could not be written", row.status);
    EXPECT_EQ(static_cast<LRESULT>(ui::BarState::Error), row.barState);
    EXPECT_EQ(RGB(204, 0, 0), row.barColour);

    // The other disk fails with a code of its own: its text, whole in its column.
    d.onWindowThread([&] {
      framework::CriticalSectionGuard guard(d.GetDriveTable()->lock);
      progress::BeginErasure(*d.GetDriveTable()->findByDeviceNumber(6), platform::SystemClock().NowSeconds());
    });
    d.onWindowThread([&] { d.ShowDrive(6); });
    report(6, 10, 1000, 5.0);
    EXPECT_EQ(L"-:--:--", view(1).left);
    report(6, -7);
    row = view(1);
    EXPECT_EQ(L"Failed: access denied (erasing needs administrator rights)", row.status);
    EXPECT_EQ(L"Start", row.caption);
    EXPECT_EQ(L"", row.left) << "a failed run has no time left";
    EXPECT_EQ(static_cast<LRESULT>(ui::BarState::Error), row.barState);
    EXPECT_EQ(RGB(204, 0, 0), row.barColour);
    d.onWindowThread([&] {
      const int width = static_cast<int>(::SendMessageW(d.list(), LVM_GETCOLUMNWIDTH, ui::kColumnStatus, 0));
      const int text = static_cast<int>(
          ::SendMessageW(d.list(), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(row.status.c_str())));
      EXPECT_GT(width, text) << "the status column shows the text whole";
    });
    report(6, -42);
    EXPECT_EQ(L"Failed (-42)", view(1).status);

    // Many reports from several threads at once: the row ends with the last state, whatever the window
    // managed to show on the way.
    d.onWindowThread([&] {
      framework::CriticalSectionGuard guard(d.GetDriveTable()->lock);
      progress::BeginErasure(*d.GetDriveTable()->findByDeviceNumber(6), platform::SystemClock().NowSeconds());
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
      workers.emplace_back([&sink] {
        for (int i = 0; i < 500; ++i) sink.callback(sink.context, 6, i % 100, 1000, 0, 5.0);
      });
    }
    for (std::thread& worker : workers) worker.join();
    report(6, -3);
    row = view(1);
    EXPECT_EQ(L"Aborted", row.status);
    EXPECT_EQ(L"", row.left) << "an aborted run has no time left";
    EXPECT_EQ(static_cast<LRESULT>(ui::BarState::Paused), row.barState);
    EXPECT_EQ(RGB(218, 165, 0), row.barColour);
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

// A run started by setting the record Busy (without the progress display's Start helper) after an
// earlier run ended: the row shows the run that goes on, not what the earlier one left in the record.
TEST_F(DriveRowsTest, ARunningErasureShowsAsRunningWhateverAnEarlierRunLeft) {
  PlugSticks({9});
  DrivenDialog dialog;
  dialog.script = [&](DrivenDialog& d) {
    const shredding::ProgressSink sink = d.ProgressSinkForJobs();
    auto report = [&](int code) {
      std::thread worker([&] { sink.callback(sink.context, 9, code, 1000, 0, 5.0); });
      worker.join();
      d.drainPosted();
    };
    auto shows = [&] {
      std::pair<std::wstring, std::wstring> seen;
      d.onWindowThread([&] {
        seen = {d.cell(0, ui::kColumnStatus), d.DriveList().RowControls(0)->startButton.GetWindowText()};
      });
      return seen;
    };
    d.paintList();
    report(200);  // an earlier run ended
    EXPECT_EQ((std::pair<std::wstring, std::wstring>{L"Erased", L"Start"}), shows());
    d.onWindowThread([&] {
      framework::CriticalSectionGuard guard(d.GetDriveTable()->lock);
      discovery::DriveRecordPtr record = d.GetDriveTable()->findByDeviceNumber(9);
      record->lastUpdateTime = 0;
      record->state = discovery::DriveState::Busy;
    });
    report(10);
    EXPECT_EQ((std::pair<std::wstring, std::wstring>{L"Erasing...", L"Abort"}), shows());
    d.onWindowThread([&] { d.GetDriveTable()->findByDeviceNumber(9)->abortRequested = 1; });
    d.onWindowThread([&] { d.ShowDrive(9); });
    EXPECT_EQ((std::pair<std::wstring, std::wstring>{L"Aborting...", L"Abort"}), shows());
    report(-3);
    EXPECT_EQ((std::pair<std::wstring, std::wstring>{L"Aborted", L"Start"}), shows());
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

// A failure's text is long: where the window writes it, the status column grows to what the list itself
// measures for it in its font (plus the room the list leaves beside it), in either language, so that
// it is never cut off.
TEST_F(DriveRowsTest, AFailuresTextWidensTheStatusColumnToTheListsOwnMeasure) {
  PlugSticks({9});
  struct Case {
    const wchar_t* language;  // the pack's "Language_codes"
    int code;
    const wchar_t* text;
  };
  const Case cases[] = {
      {L"NTV", -7, L"Failed: access denied (erasing needs administrator rights)"},
      {L"NTV", -4, L"Failed: the drive was removed or cannot be read"},
      {L"DEU", -7, L"Fehlgeschlagen: Zugriff verweigert (L\u00f6schen erfordert Administratorrechte)"},
      {L"DEU", -11, L"Fehlgeschlagen: ein Datentr\u00e4ger wird von einem anderen Programm verwendet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << (c.language[0] == L'D' ? "DEU" : "ENU"));
    PreferLanguage(c.language);
    DrivenDialog dialog;
    dialog.script = [&](DrivenDialog& d) {
      d.onWindowThread([&] {
        ::SendMessageW(d.list(), LVM_SETCOLUMNWIDTH, ui::kColumnStatus, MAKELPARAM(10, 0));
        framework::CriticalSectionGuard guard(d.GetDriveTable()->lock);
        progress::BeginErasure(*d.GetDriveTable()->findByDeviceNumber(9), platform::SystemClock().NowSeconds());
      });
      d.onWindowThread([&] { d.ShowDrive(9); });
      const shredding::ProgressSink sink = d.ProgressSinkForJobs();
      std::thread worker([&] { sink.callback(sink.context, 9, c.code, 0, 0, 0.0); });
      worker.join();
      d.drainPosted();
      d.onWindowThread([&] {
        const std::wstring text = d.cell(0, ui::kColumnStatus);
        EXPECT_EQ(c.text, text);
        const int own =
            static_cast<int>(::SendMessageW(d.list(), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
        EXPECT_EQ(own + 16, static_cast<int>(::SendMessageW(d.list(), LVM_GETCOLUMNWIDTH, ui::kColumnStatus, 0)));
      });
    };
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
  }
}

// Every failure code's text is in both shipped packs.
TEST(FailureTextsTest, EveryCodeHasItsTextInBothLanguages) {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  ASSERT_NE(nullptr, languages);
  ASSERT_EQ(2, languages->LanguageCount());
  for (int language = 0; language < languages->LanguageCount(); ++language) {
    std::set<std::wstring> texts;
    for (int code = -13; code <= -4; ++code) {
      const std::wstring text = languages->GetString(language, ui::FailureTextKey(code));
      EXPECT_FALSE(text.empty()) << "language " << language << " code " << code;
      texts.insert(text);
    }
    EXPECT_FALSE(languages->GetString(language, ui::FailureTextKey(-100)).empty()) << "the disk changed";
    EXPECT_EQ(10u, texts.size()) << "each code says something of its own";
    EXPECT_NE(std::wstring::npos, languages->GetString(language, L"status_failed").find(L"%d"));
  }
  languages->Release();
  delete languages;
}

}  // namespace
