// Hands a saved report to the mail system: through Simple MAPI when a mail client is installed, and
// otherwise (or when MAPI fails for any reason) as a ready .eml file in an outbox folder, so that a
// report to be mailed is never lost. No mail server or account is known to the component.
#pragma once

#include <windows.h>

#include <string>

#include "components/report/component_options.h"

namespace report {

struct Delivery {
  std::wstring address;
  std::wstring productName;
  std::wstring reportPath;
};

// S_OK when nothing was to be done (empty address), the mail was handed to MAPI or the outbox file is
// complete; E_INVALIDARG for an address that is not one plain address, the Windows error otherwise.
// outboxFile receives the .eml path when one was written.
HRESULT DeliverReport(const Delivery& delivery, const ComponentOptions& options, std::wstring* outboxFile = nullptr);

// The outbox folder for a report: the configured one, or "Outbox" next to the report.
std::wstring OutboxFolderFor(const std::wstring& reportPath, const ComponentOptions& options);

}  // namespace report
