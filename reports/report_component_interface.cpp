/*
 * Creates the report component through COM and turns a failure into a traced message and an empty
 * pointer, which ErasureReport takes as the choice of the text form.
 */
#include "reports/report_component_interface.h"

#include "framework/trace.h"

namespace reports {

ReportComponentPtr CreateReportComponent() {
  ReportComponentPtr component;
  const HRESULT hr = CoCreateInstance(kReportComponentClassId, nullptr, CLSCTX_INPROC_SERVER,
                                      kReportComponentInterfaceId, component.put_void());
  if (FAILED(hr)) {
    framework::Trace(L"Report component not created (0x%08lx); the report is written as text",
                     static_cast<unsigned long>(hr));
    component.reset();
  }
  return component;
}

}  // namespace reports
