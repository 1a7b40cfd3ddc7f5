// The main window's layout at the DPI this process runs at: every visible child lies inside the client
// area, no two overlap (the header buttons lie on the header picture; the list's own children, its
// header and row buttons, are the list's business), every static text fits its control, the window
// lies inside the work area, and the pictures and the rows follow the DPI. ctest runs it once in the
// shared prefix (96 DPI) and, through main_window_dpi_layout.sh, in a prefix of its own at 96, 120, 144
// and 192 DPI; there PERIMO_EXPECT_DPI says which DPI the run must have.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window_layout.h"
#include "app/tests/window_driver.h"
#include "framework/dialog.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "reports/extra_field_list.h"
#include "testing/fake_prompts.h"
#include "testing/layout_checks.h"
#include "testing/scoped_registry.h"
#include "ui/controls/drive_list/drive_list_columns.h"
#include "ui/controls/scaled_bitmap.h"

namespace {

using testing_support::ClassOf;
using testing_support::Contains;
using testing_support::Describe;
using testing_support::Narrow;
using testing_support::TextNeeds;
using testing_support::TextOf;
using window_test::DrivenDialog;

struct Child {
  HWND window;
  RECT rect;  // in the window's client coordinates
  std::string name;
};

// A static without text is a picture: the header picture is the background of the header buttons.
bool IsPicture(HWND window) { return ClassOf(window) == L"Static" && TextOf(window).empty(); }

std::vector<Child> VisibleChildren(HWND window) {
  std::vector<Child> children;
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!(::GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    children.push_back({child, DrivenDialog::placeIn(child, window),
                        std::to_string(::GetDlgCtrlID(child)) + " \"" + Narrow(TextOf(child)).substr(0, 30) + "\""});
  }
  return children;
}

// A static text that needs more room than its control has, measured with its own font as it draws.
std::string TextCut(const Child& child) {
  const std::wstring text = TextOf(child.window);
  const LONG_PTR style = ::GetWindowLongPtrW(child.window, GWL_STYLE);
  if (text.empty() || ClassOf(child.window) != L"Static" || (style & SS_TYPEMASK) > SS_RIGHT) return {};
  if (style & (SS_ENDELLIPSIS | SS_PATHELLIPSIS | SS_WORDELLIPSIS)) return {};
  RECT needs{0, 0, child.rect.right - child.rect.left, 0};
  HDC dc = ::GetDC(child.window);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(child.window, WM_GETFONT, 0, 0)));
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needs, DT_WORDBREAK | DT_CALCRECT);
  ::SelectObject(dc, old);
  ::ReleaseDC(child.window, dc);
  if (needs.right <= child.rect.right - child.rect.left && needs.bottom <= child.rect.bottom - child.rect.top)
    return {};
  std::ostringstream problem;
  problem << child.name << " needs " << needs.right << "x" << needs.bottom << " of "
          << (child.rect.right - child.rect.left) << "x" << (child.rect.bottom - child.rect.top);
  return problem.str();
}

// Every fault of the window's layout, one line each.
std::vector<std::string> LayoutProblems(HWND window) {
  std::vector<std::string> problems;
  RECT client{};
  ::GetClientRect(window, &client);
  const std::vector<Child> children = VisibleChildren(window);
  for (size_t i = 0; i < children.size(); ++i) {
    const Child& a = children[i];
    if (!Contains(client, a.rect))
      problems.push_back(a.name + " " + Describe(a.rect) + " leaves the client area " + Describe(client));
    if (std::string cut = TextCut(a); !cut.empty()) problems.push_back(cut);
    for (size_t j = i + 1; j < children.size(); ++j) {
      const Child& b = children[j];
      RECT common{};
      if (!::IntersectRect(&common, &a.rect, &b.rect) || IsPicture(a.window) || IsPicture(b.window)) continue;
      problems.push_back(a.name + " " + Describe(a.rect) + " overlaps " + b.name + " " + Describe(b.rect));
    }
  }
  RECT frame{}, work{};
  ::GetWindowRect(window, &frame);
  MONITORINFO monitor{sizeof monitor};
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  work = monitor.rcWork;
  if (!Contains(work, frame))
    problems.push_back("the window " + Describe(frame) + " leaves the work area " + Describe(work));
  return problems;
}

UINT ExpectedDpi() {
  wchar_t value[16] = {};
  return ::GetEnvironmentVariableW(L"PERIMO_EXPECT_DPI", value, 16) ? static_cast<UINT>(_wtoi(value)) : 0;
}

SIZE SizeOf(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

class MainWindowLayout : public ::testing::Test {
 protected:
  MainWindowLayout() {
    machine.Plug(simulated::SystemDisk());
    // Two sticks: rows with their buttons and bars, and the insert prompt hidden.
    machine.Plug(simulated::UsbStick(2, "ML00000001", 8'004'304'896, L'E', L"BACKUP"));
    machine.Plug(simulated::UsbStick(3, "ML00000002", 15'518'924'800, L'F', L"PHOTOS 2023"));
  }

  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  simulated::SimulatedMachine machine;
};

TEST_F(MainWindowLayout, EveryChildInsideNoneOverlappingNoTextCutPicturesAndRowsAtTheDpi) {
  DrivenDialog dialog;
  // An administrator's field of 120 pixels at 96 DPI.
  dialog.SetExtraFieldLoader([] {
    reports::ExtraField field;
    field.title = L"Asset tag";
    field.width = 120;
    return std::make_shared<const reports::ExtraFieldList>(std::vector<reports::ExtraField>{field});
  });
  int fieldWidth = 0;
  UINT dpi = 0, windowDpi = 0;
  std::vector<std::string> problems;
  SIZE settings{}, about{}, update{};
  int rowHeight = 0;
  dialog.script = [&](DrivenDialog& d) {
    d.paintList();
    d.onWindowThread([&] {
      HWND window = d.GetSafeHwnd();
      dpi = framework::WindowDpi(window);
      windowDpi = d.Dpi();
      problems = LayoutProblems(window);
      // The panel is painted, not a window: inside the client area, below the list, under its texts.
      RECT client{};
      ::GetClientRect(window, &client);
      const RECT panel = d.PanelPlace();
      if (!Contains(client, panel))
        problems.push_back("the panel " + Describe(panel) + " leaves the client area " + Describe(client));
      const RECT list = DrivenDialog::placeIn(d.list(), window);
      if (list.bottom > panel.top)
        problems.push_back("the panel " + Describe(panel) + " overlaps the list " + Describe(list));
      for (int text : {IDC_INFO_TEXT, IDC_WARNING_TEXT}) {
        const RECT place = DrivenDialog::placeIn(::GetDlgItem(window, text), window);
        if (!Contains(panel, place))
          problems.push_back("text " + std::to_string(text) + " " + Describe(place) + " is not on the panel " +
                             Describe(panel));
      }
      settings = SizeOf(d.SettingsButton().GetSafeHwnd());
      about = SizeOf(d.AboutButton().GetSafeHwnd());
      update = SizeOf(d.UpdateButton().GetSafeHwnd());
      fieldWidth = static_cast<int>(::SendMessageW(d.list(), LVM_GETCOLUMNWIDTH, ui::kFixedColumnCount, 0));
      RECT row{LVIR_BOUNDS};
      if (::SendMessageW(d.list(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)))
        rowHeight = row.bottom - row.top;
    });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  if (const UINT expected = ExpectedDpi()) {
    EXPECT_EQ(expected, dpi) << "the run did not get the DPI it was started for";
  }
  EXPECT_EQ(dpi, windowDpi) << "the window is laid out for another DPI than it is drawn at";
  for (const std::string& problem : problems) ADD_FAILURE() << "at " << dpi << " DPI: " << problem;
  // The header pictures are drawn for 96 DPI: Settings 133 x 108, About and the blank Update tile 110 x 108.
  EXPECT_EQ(ui::ScaleForDpi(SIZE{133, 108}, dpi).cx, settings.cx);
  EXPECT_EQ(ui::ScaleForDpi(SIZE{133, 108}, dpi).cy, settings.cy);
  EXPECT_EQ(ui::ScaleForDpi(110, dpi), about.cx);
  EXPECT_EQ(ui::ScaleForDpi(110, dpi), update.cx);
  EXPECT_GE(rowHeight, ui::ScaleForDpi(18, dpi)) << "the rows take the row images' height at the DPI";
  EXPECT_EQ(ui::ScaleForDpi(120, dpi), fieldWidth) << "an extra field's column at the DPI";
}

// A move to a monitor of another DPI (WM_DPICHANGED, which Wine does not send): the window takes the
// suggested place, its pictures the new DPI and its parts their places there; back at the first DPI
// every part is where it was.
TEST_F(MainWindowLayout, ADpiChangeLaysTheWindowOutAnewAndBackAgain) {
  DrivenDialog dialog;
  UINT first = 0, second = 0;
  std::vector<std::string> problems;
  std::map<int, RECT> before, after;
  RECT suggested{}, taken{};
  SIZE settings{}, smallest{};
  dialog.script = [&](DrivenDialog& d) {
    d.onWindowThread([&] {
      HWND window = d.GetSafeHwnd();
      first = d.Dpi();
      second = first == 96 ? 120 : 96;
      for (const Child& child : VisibleChildren(window)) before[::GetDlgCtrlID(child.window)] = child.rect;
      const RECT opened = d.GetWindowRect();
      // The system suggests the window's size scaled to the new DPI; here it is kept on the screen.
      MONITORINFO monitor{sizeof monitor};
      ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
      const RECT& work = monitor.rcWork;
      auto scale = [&](LONG value) { return ::MulDiv(value, static_cast<int>(second), static_cast<int>(first)); };
      const LONG width = std::min<LONG>(scale(opened.right - opened.left), work.right - work.left);
      const LONG height = std::min<LONG>(scale(opened.bottom - opened.top), work.bottom - work.top);
      suggested = RECT{work.left + (work.right - work.left - width) / 2,
                       work.top + (work.bottom - work.top - height) / 2, 0, 0};
      suggested.right = suggested.left + width;
      suggested.bottom = suggested.top + height;
      d.ApplyDpi(second, &suggested);
      taken = d.GetWindowRect();
      MINMAXINFO limits{};
      ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
      smallest = SIZE{limits.ptMinTrackSize.x, limits.ptMinTrackSize.y};
      settings = SizeOf(d.SettingsButton().GetSafeHwnd());
      for (const Child& child : VisibleChildren(window)) {
        // The fonts stay those of the first DPI here: only the places are looked at.
        RECT client{};
        ::GetClientRect(window, &client);
        if (!Contains(client, child.rect))
          problems.push_back(child.name + " " + Describe(child.rect) + " leaves the client area " + Describe(client));
      }
      RECT client{};
      ::GetClientRect(window, &client);
      if (!Contains(client, d.PanelPlace())) problems.push_back("the panel leaves the client area");
      d.ApplyDpi(first, &opened);
      for (const Child& child : VisibleChildren(window)) after[::GetDlgCtrlID(child.window)] = child.rect;
    });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ(suggested.left, taken.left);
  EXPECT_EQ(suggested.top, taken.top);
  // Never smaller than its smallest size at the new DPI (the template's there, or the work area), which
  // may round a pixel away from the suggestion.
  const LONG width = std::max<LONG>(suggested.right - suggested.left, smallest.cx);
  const LONG height = std::max<LONG>(suggested.bottom - suggested.top, smallest.cy);
  EXPECT_LE(std::abs(width - (taken.right - taken.left)), 2) << smallest.cx;
  EXPECT_LE(std::abs(height - (taken.bottom - taken.top)), 2) << smallest.cy;
  EXPECT_EQ(ui::ScaleForDpi(133, second), settings.cx);
  for (const std::string& problem : problems) ADD_FAILURE() << "at " << second << " DPI: " << problem;
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [id, rect] : before) {
    const RECT& back = after[id];
    // Scaled there and back: a pixel of rounding either way.
    EXPECT_LE(std::abs(back.left - rect.left) + std::abs(back.right - rect.right), 2) << "control " << id;
    EXPECT_LE(std::abs(back.top - rect.top) + std::abs(back.bottom - rect.bottom), 2) << "control " << id;
  }
}

// The panel's arithmetic where the window is narrower than its picture (a template larger than the work
// area): the panel is as wide as the client area, its proportions kept, and its texts follow it.
TEST(MainWindowLayoutArithmetic, APanelWiderThanTheWindowIsShownNarrowerAndItsTextsFollow) {
  // It fits: centred at its own size.
  EXPECT_EQ(87, layout::PanelRect(1134, SIZE{960, 190}, 410).left);
  EXPECT_EQ(1047, layout::PanelRect(1134, SIZE{960, 190}, 410).right);
  // 1440 x 285 (150 %) in a client 1270 wide: 1270 x 251 from x = 0.
  const RECT narrow = layout::PanelRect(1270, SIZE{1440, 285}, 600);
  EXPECT_EQ(0, narrow.left);
  EXPECT_EQ(1270, narrow.right);
  EXPECT_EQ(600, narrow.top);
  EXPECT_EQ(600 + 251, narrow.bottom);

  const RECT wide{130, 615, 1570, 900};  // the panel at the template's size
  const RECT text{249, 690, 821, 870};
  // The same panel moved: the text moves with it.
  const RECT moved = layout::FollowPanel(text, wide, RECT{180, 650, 1620, 935}, 144);
  EXPECT_EQ(299, moved.left);
  EXPECT_EQ(725, moved.top);
  EXPECT_EQ(572, moved.right - moved.left);
  EXPECT_EQ(180, moved.bottom - moved.top);
  // Narrower: its place across and its width follow the panel's width; its height stays as far as the
  // panel (less its margin, 12 pixels at 144 DPI) has room.
  const RECT followed = layout::FollowPanel(text, wide, narrow, 144);
  EXPECT_EQ(::MulDiv(249 - 130, 1270, 1440), followed.left);
  EXPECT_EQ(::MulDiv(572, 1270, 1440), followed.right - followed.left);
  EXPECT_GE(followed.top, narrow.top + 12);
  EXPECT_LE(followed.bottom, narrow.bottom - 12);
  EXPECT_EQ(180, followed.bottom - followed.top);
}

}  // namespace
