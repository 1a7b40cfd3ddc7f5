#include "app/main_window_services.h"

MainWindowServices::MainWindowServices()
    : settings_(settings::GetSettingsStore()),
      utilities_(settings::GetSystemUtilities()),
      languages_(CTVRLanguageManager::Instance()) {}

void MainWindowServices::CreateReportComponent() {
  CLSID component{};
  if (FAILED(::CLSIDFromProgID(L"Quorvel.ReportComponent", &component))) return;
  if (FAILED(::CoCreateInstance(component, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reportComponent_.put_void())))
    reportComponent_.reset();
}
