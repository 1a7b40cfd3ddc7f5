// Creates the registered component as any client would and asks it to save a report at the path
// given. Copied under the name of the system's COM surrogate, it shows what an instance made for
// the elevated set-up does. Exit code: 0 refused (E_ACCESSDENIED), 1 saved, 2 anything else.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>

#include "components/report/tests/vtable_client.h"
#include "framework/com_ptr.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const CLSID classId = {0xC6659361, 0x1625, 0x4746, {0x93, 0x1C, 0x36, 0x01, 0x4B, 0x14, 0x66, 0x79}};
  const IID interfaceId = {0xDBE0E8C4, 0x1C61, 0x41F3, {0xB6, 0xA4, 0x4E, 0x2F, 0x35, 0x3D, 0x3D, 0x05}};
  framework::ComApartment apartment(COINIT_MULTITHREADED);
  framework::com_ptr<IUnknown> object;
  HRESULT hr = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, interfaceId, object.put_void());
  int code = 2;
  if (SUCCEEDED(hr)) {
    long saved = 0;
    hr = report_test::ReportByIndex(object.get()).SaveTo(argv[1], saved);
    code = hr == E_ACCESSDENIED ? 0 : (hr == S_OK && saved == 1) ? 1 : 2;
  }
  printf("probe: 0x%08lx\n", static_cast<unsigned long>(hr));
  return code;
}
