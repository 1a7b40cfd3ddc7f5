// The layout of the settings, information and warning dialogs at the DPI this process runs at: every
// visible control lies inside the client area, no two overlap (a group box or a picture may hold
// controls whole), every text fits its control, and the dialog lies inside the work area when it can.
// ctest runs it once in the shared prefix (96 DPI) and, through dpi_layout.sh, in a prefix of its own
// at 96, 120, 144 and 192 DPI; there PERIMO_EXPECT_DPI says which DPI the run must have.
#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "testing/layout_checks.h"
#include "ui/dialogs/tests/dialog_scenes.h"

namespace {

using testing_support::ClassOf;
using testing_support::Contains;
using testing_support::Describe;
using testing_support::Narrow;
using testing_support::PlaceIn;
using testing_support::TextNeeds;
using testing_support::TextOf;

struct Control {
  HWND window;
  RECT rect;  // in the dialog's client coordinates
  std::wstring name;
};

LONG_PTR StyleOf(HWND window) { return ::GetWindowLongPtrW(window, GWL_STYLE); }

bool IsGroupBox(HWND window) { return ClassOf(window) == L"Button" && (StyleOf(window) & BS_TYPEMASK) == BS_GROUPBOX; }
// A picture (a static without text) is a background: controls may lie on it.
bool IsPicture(HWND window) { return ClassOf(window) == L"Static" && TextOf(window).empty(); }

std::vector<Control> VisibleControls(HWND dialog) {
  std::vector<Control> controls;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // The control's own state: a modal dialog itself appears only once its loop first waits for input.
    if (!(StyleOf(child) & WS_VISIBLE)) continue;
    const RECT rect = PlaceIn(child, dialog);
    std::wstring name = std::to_wstring(::GetDlgCtrlID(child)) + L" \"" + TextOf(child) + L"\"";
    controls.push_back({child, rect, name});
  }
  return controls;
}

// What of the control's text would be cut; empty when it fits.
std::string TextProblem(const Control& control, UINT dpi) {
  const std::wstring text = TextOf(control.window);
  if (text.empty()) return {};
  const LONG width = control.rect.right - control.rect.left;
  const LONG height = control.rect.bottom - control.rect.top;
  const std::wstring kind = ClassOf(control.window);
  const LONG_PTR style = StyleOf(control.window);
  LONG room = width, roomHeight = height;
  UINT format = DT_SINGLELINE;
  if (kind == L"Static") {
    if (style & (SS_ENDELLIPSIS | SS_PATHELLIPSIS | SS_WORDELLIPSIS)) return {};  // made to be shortened
    format = DT_WORDBREAK;
  } else if (kind == L"Button") {
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        room -= MulDiv(16, static_cast<int>(dpi), 96);  // the box and the gap before the text
        break;
      case BS_GROUPBOX:
        room -= MulDiv(16, static_cast<int>(dpi), 96);  // the frame on either side of the caption
        roomHeight = height;
        break;
      default:
        room -= MulDiv(6, static_cast<int>(dpi), 96);  // the button's edges
        roomHeight -= MulDiv(4, static_cast<int>(dpi), 96);
        break;
    }
  } else {
    return {};
  }
  const SIZE needs = TextNeeds(control.window, text, room, format);
  if (needs.cx <= room && needs.cy <= roomHeight) return {};
  std::ostringstream problem;
  problem << Narrow(control.name) << " needs " << needs.cx << "x" << needs.cy << " of " << room << "x" << roomHeight;
  return problem.str();
}

// Every fault of the dialog's layout, one line each.
std::vector<std::string> LayoutProblems(HWND dialog) {
  std::vector<std::string> problems;
  RECT client{};
  ::GetClientRect(dialog, &client);
  const UINT dpi = framework::WindowDpi(dialog);
  const std::vector<Control> controls = VisibleControls(dialog);
  for (size_t i = 0; i < controls.size(); ++i) {
    const Control& a = controls[i];
    if (!Contains(client, a.rect)) {
      problems.push_back(Narrow(a.name) + " " + Describe(a.rect) + " leaves the client area " + Describe(client));
    }
    if (std::string text = TextProblem(a, dpi); !text.empty()) problems.push_back(text);
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Control& b = controls[j];
      RECT common{};
      if (!::IntersectRect(&common, &a.rect, &b.rect)) continue;
      const bool aHoldsB = (IsGroupBox(a.window) || IsPicture(a.window)) && Contains(a.rect, b.rect);
      const bool bHoldsA = (IsGroupBox(b.window) || IsPicture(b.window)) && Contains(b.rect, a.rect);
      if (aHoldsB || bHoldsA) continue;
      problems.push_back(Narrow(a.name) + " " + Describe(a.rect) + " overlaps " + Narrow(b.name) + " " +
                         Describe(b.rect));
    }
  }
  // A dialog that fits the work area lies inside it.
  RECT window{}, work{};
  ::GetWindowRect(dialog, &window);
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const bool fits =
      window.right - window.left <= work.right - work.left && window.bottom - window.top <= work.bottom - work.top;
  if (fits && !Contains(work, window)) {
    problems.push_back("the dialog " + Describe(window) + " leaves the work area " + Describe(work));
  }
  return problems;
}

UINT ExpectedDpi() {
  wchar_t value[16] = {};
  return ::GetEnvironmentVariableW(L"PERIMO_EXPECT_DPI", value, 16) ? static_cast<UINT>(_wtoi(value)) : 0;
}

TEST(DialogLayout, EveryControlInsideNoneOverlappingNoTextCut) {
  const UINT expected = ExpectedDpi();
  for (const wchar_t* scene : dialog_tests::kScenes) {
    for (const wchar_t* language : dialog_tests::kSceneLanguages) {
      SCOPED_TRACE(Narrow(std::wstring(scene) + L" " + language));
      std::vector<std::string> problems;
      UINT dpi = 0;
      ASSERT_TRUE(dialog_tests::RunScene(scene, language, [&](framework::CDialog& dialog) {
        dpi = framework::WindowDpi(dialog.GetSafeHwnd());
        problems = LayoutProblems(dialog.GetSafeHwnd());
        dialog.EndDialog(IDCANCEL);
      }));
      if (expected) {
        EXPECT_EQ(dpi, expected) << "the run did not get the DPI it was started for";
      }
      for (const std::string& problem : problems) ADD_FAILURE() << "at " << dpi << " DPI: " << problem;
    }
  }
}

}  // namespace
