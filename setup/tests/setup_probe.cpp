// A small program the installation test runs inside the Wine prefix, to ask Windows itself what the
// setup left there:
//   setup_probe component            creates the report component by its class id, as a client would,
//                                    and names the file COM loaded and the version it answers
//   setup_probe link <file.lnk>      reads a shell link's target, folder, icon and description through
//                                    the shell's own interfaces
//   setup_probe window <caption> <s> waits for a top-level window with that caption, lists the texts
//                                    of its child windows, closes it and waits for its process to end
//   setup_probe wizard <caption> <s> goes through a setup wizard with that caption as a user who takes
//                                    every default would: lists each page's texts, presses the
//                                    default button (Next, Install, Uninstall, Finish) until it ends
// Results are lines "name=value" in UTF-8 on standard output; the exit code is 0 on success.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/com_ptr.h"
#include "framework/unique_resource.h"

namespace {

const CLSID kReportComponentClass = {0xC6659361, 0x1625, 0x4746, {0x93, 0x1C, 0x36, 0x01, 0x4B, 0x14, 0x66, 0x79}};
const IID kReportComponentInterface = {0xDBE0E8C4, 0x1C61, 0x41F3, {0xB6, 0xA4, 0x4E, 0x2F, 0x35, 0x3D, 0x3D, 0x05}};

// One line per answer: line breaks inside a text become blanks.
void Emit(const std::wstring& name, const std::wstring& value) {
  std::wstring line = name + L"=" + value;
  std::replace(line.begin(), line.end(), L'\r', L' ');
  std::replace(line.begin(), line.end(), L'\n', L' ');
  line += L"\n";
  int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr, nullptr);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

std::wstring Hex(unsigned long value) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%08lX", value);
  return text;
}

int Fail(const std::wstring& what, HRESULT hr) {
  Emit(L"error", what + L" " + Hex(static_cast<unsigned long>(hr)));
  return 1;
}

std::wstring ModulePath(HMODULE module) {
  std::vector<wchar_t> path(32768);
  DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  return std::wstring(path.data(), length);
}

int ProbeComponent() {
  framework::ComApartment apartment(COINIT_APARTMENTTHREADED);
  framework::com_ptr<IUnknown> object;
  HRESULT hr = CoCreateInstance(kReportComponentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void());
  if (FAILED(hr)) return Fail(L"CoCreateInstance", hr);
  framework::com_ptr<IUnknown> contract;
  hr = object->QueryInterface(kReportComponentInterface, contract.put_void());
  if (FAILED(hr)) return Fail(L"QueryInterface(IReportComponent)", hr);
  Emit(L"server", ModulePath(GetModuleHandleW(L"TVRReport.dll")));

  // Late binding goes through the registered type library: its registration is proven as well.
  framework::com_ptr<IDispatch> dispatch;
  hr = contract->QueryInterface(IID_IDispatch, dispatch.put_void());
  if (FAILED(hr)) return Fail(L"QueryInterface(IDispatch)", hr);
  wchar_t name[] = L"GetComponentVersion";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return Fail(L"GetIDsOfNames", hr);
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
  if (FAILED(hr)) return Fail(L"Invoke(GetComponentVersion)", hr);
  Emit(L"version", result.vt == VT_BSTR && result.bstrVal ? result.bstrVal : L"");
  VariantClear(&result);
  return 0;
}

int ProbeLink(const wchar_t* file) {
  framework::ComApartment apartment(COINIT_APARTMENTTHREADED);
  framework::com_ptr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
  if (FAILED(hr)) return Fail(L"CoCreateInstance(ShellLink)", hr);
  framework::com_ptr<IPersistFile> persist;
  hr = link->QueryInterface(IID_IPersistFile, persist.put_void());
  if (FAILED(hr)) return Fail(L"QueryInterface(IPersistFile)", hr);
  hr = persist->Load(file, STGM_READ);
  if (FAILED(hr)) return Fail(L"Load", hr);

  wchar_t text[MAX_PATH] = {};
  hr = link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
  if (FAILED(hr)) return Fail(L"GetPath", hr);
  Emit(L"target", text);
  text[0] = L'\0';
  link->GetWorkingDirectory(text, MAX_PATH);
  Emit(L"workdir", text);
  text[0] = L'\0';
  int index = -1;
  link->GetIconLocation(text, MAX_PATH, &index);
  Emit(L"icon", std::wstring(text) + L"," + std::to_wstring(index));
  text[0] = L'\0';
  link->GetDescription(text, MAX_PATH);
  Emit(L"description", text);
  // The data flags are read from the file by the test itself: Wine's shell answers GetFlags with the
  // flags it derives from the link's contents, not with those stored in it.
  return 0;
}

struct WindowSearch {
  std::wstring caption;
  HWND found = nullptr;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  // Setup's wizard pages end their caption with a blank.
  std::wstring caption = text;
  caption.erase(caption.find_last_not_of(L' ') + 1);
  if (search->caption != caption) return TRUE;
  search->found = window;
  return FALSE;
}

BOOL CALLBACK ListTopLevel(HWND window, LPARAM) {
  wchar_t text[256] = {}, className[64] = {};
  GetWindowTextW(window, text, 256);
  GetClassNameW(window, className, 64);
  Emit(L"top-level", std::wstring(IsWindowVisible(window) ? L"visible " : L"hidden ") + className + L" " + text);
  return TRUE;
}

// Waits for the window; when it does not come, names those that are there.
HWND WaitForTopLevel(const wchar_t* caption, int seconds) {
  WindowSearch search{caption};
  for (int tries = 0; tries < seconds * 4 && !search.found; ++tries) {
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(250);
  }
  if (!search.found) EnumWindows(ListTopLevel, 0);
  return search.found;
}

BOOL CALLBACK ListChild(HWND child, LPARAM) {
  wchar_t className[64] = {};
  GetClassNameW(child, className, 64);
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(child, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return TRUE;
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(child, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &copied);
  text.resize(copied);
  if (!text.empty()) Emit(std::wstring(L"child.") + className, text);
  return TRUE;
}

int ProbeWindow(const wchar_t* caption, int seconds) {
  WindowSearch search{caption};
  search.found = WaitForTopLevel(caption, seconds);
  if (!search.found) return Fail(L"no window with that caption", E_FAIL);
  wchar_t className[64] = {};
  GetClassNameW(search.found, className, 64);
  Emit(L"window", className);
  EnumChildWindows(search.found, ListChild, 0);

  DWORD processId = 0;
  GetWindowThreadProcessId(search.found, &processId);
  framework::unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (!process) return Fail(L"OpenProcess", HRESULT_FROM_WIN32(GetLastError()));
  if (WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0) return Fail(L"the program did not end", E_FAIL);
  Emit(L"closed", L"1");
  return 0;
}

BOOL CALLBACK CollectText(HWND child, LPARAM context) {
  if (!IsWindowVisible(child)) return TRUE;
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(child, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length) || length == 0) return TRUE;
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(child, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &copied);
  text.resize(copied);
  auto* page = reinterpret_cast<std::wstring*>(context);
  *page += text + L" | ";
  return TRUE;
}

int DriveWizard(const wchar_t* caption, int seconds) {
  WindowSearch search{caption};
  search.found = WaitForTopLevel(caption, seconds);
  if (!search.found) return Fail(L"no window with that caption", E_FAIL);
  DWORD processId = 0;
  GetWindowThreadProcessId(search.found, &processId);
  framework::unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process) return Fail(L"OpenProcess", HRESULT_FROM_WIN32(GetLastError()));

  std::wstring shown, reported;
  for (int ticks = 0; ticks < seconds * 4; ++ticks) {
    if (WaitForSingleObject(process.get(), 250) == WAIT_OBJECT_0) {
      Emit(L"ended", L"1");
      return 0;
    }
    if (!IsWindow(search.found)) continue;
    std::wstring page;
    EnumChildWindows(search.found, CollectText, reinterpret_cast<LPARAM>(&page));
    // A page fills its texts as it is shown: it is read, and left, only once it stays the same.
    if (page != shown) {
      shown = page;
      continue;
    }
    if (page != reported) {
      Emit(L"page", page);
      reported = page;
    }
    // The wizard's default button has the id IDOK on every page; it is disabled while a page works.
    HWND next = GetDlgItem(search.found, IDOK);
    if (next && IsWindowEnabled(next) && IsWindowVisible(next)) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(next, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
      Sleep(500);
    }
  }
  return Fail(L"the wizard did not end", E_FAIL);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"component" && argc == 2) return ProbeComponent();
  if (command == L"link" && argc == 3) return ProbeLink(argv[2]);
  if (command == L"window" && argc == 4) return ProbeWindow(argv[2], _wtoi(argv[3]));
  if (command == L"wizard" && argc == 4) return DriveWizard(argv[2], _wtoi(argv[3]));
  Emit(L"error", L"usage: setup_probe component | link <file> | window|wizard <caption> <seconds>");
  return 2;
}
