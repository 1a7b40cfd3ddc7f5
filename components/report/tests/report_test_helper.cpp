// The other program of the component tests that need two: one that holds a file open as a viewer
// does, and one that saves reports to the same name as the test does, at the same moment.
//   report_test_helper.exe hold PATH READY_EVENT RELEASE_EVENT
//     opens PATH for reading without letting it be deleted or renamed, sets READY_EVENT, and keeps
//     it open until RELEASE_EVENT is set. Exit code 0, or 2 when PATH cannot be opened.
//   report_test_helper.exe save PATH INSTANCES SAVES READY_EVENT START_EVENT TAG
//     makes INSTANCES component instances, each on a thread of its own, sets READY_EVENT, waits for
//     START_EVENT, then saves SAVES reports (each naming TAG, its instance and its save) to PATH.
//     Exit code: the number of saves that did not answer S_OK and 1.
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "components/report/tests/vtable_client.h"
#include "framework/com_ptr.h"
#include "framework/unique_resource.h"

namespace {

const CLSID kClassId = {0xC6659361, 0x1625, 0x4746, {0x93, 0x1C, 0x36, 0x01, 0x4B, 0x14, 0x66, 0x79}};
const IID kInterfaceId = {0xDBE0E8C4, 0x1C61, 0x41F3, {0xB6, 0xA4, 0x4E, 0x2F, 0x35, 0x3D, 0x3D, 0x05}};

framework::unique_handle OpenNamedEvent(const wchar_t* name) {
  return framework::unique_handle(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name));
}

int Hold(const wchar_t* path, const wchar_t* ready, const wchar_t* release) {
  framework::unique_hfile file(
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 2;
  framework::unique_handle readyEvent = OpenNamedEvent(ready), releaseEvent = OpenNamedEvent(release);
  if (!readyEvent || !releaseEvent) return 3;
  SetEvent(readyEvent.get());
  WaitForSingleObject(releaseEvent.get(), 60000);
  return 0;
}

int Save(const wchar_t* path, int instances, int saves, const wchar_t* ready, const wchar_t* start,
         const std::wstring& tag) {
  framework::unique_handle readyEvent = OpenNamedEvent(ready), startEvent = OpenNamedEvent(start);
  if (!readyEvent || !startEvent) return 100;
  std::atomic<int> failures{0}, waiting{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < instances; ++i) {
    threads.emplace_back([&, i] {
      framework::ComApartment apartment(COINIT_MULTITHREADED);
      framework::com_ptr<IUnknown> object;
      HRESULT hr = CoCreateInstance(kClassId, nullptr, CLSCTX_INPROC_SERVER, kInterfaceId, object.put_void());
      ++waiting;
      if (FAILED(hr)) {
        failures += saves;
        return;
      }
      WaitForSingleObject(startEvent.get(), 60000);
      report_test::ReportByIndex report(object.get());
      for (int n = 0; n < saves; ++n) {
        long saved = 0;
        report.SetValue(L"writer", tag + L"-" + std::to_wstring(i) + L"-" + std::to_wstring(n));
        if (report.SaveTo(path, saved) != S_OK || saved != 1) ++failures;
      }
    });
  }
  while (waiting < instances) Sleep(1);
  SetEvent(readyEvent.get());
  for (std::thread& t : threads) t.join();
  return failures;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"hold" && argc == 5) return Hold(argv[2], argv[3], argv[4]);
  if (mode == L"save" && argc == 8) return Save(argv[2], _wtoi(argv[3]), _wtoi(argv[4]), argv[5], argv[6], argv[7]);
  return 200;
}
