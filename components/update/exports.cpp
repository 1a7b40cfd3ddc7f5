// The exports of TVRUpdate.dll: marked, so that the linker exports these two and nothing of the
// updater's insides.
#include "components/update/TVRUpdate.h"

#include "components/update/operator_messages.h"
#include "components/update/update_modes.h"

extern "C" __declspec(dllexport) int __stdcall TVRUpdate(int, const wchar_t*, const wchar_t* productNumber,
                                                         const wchar_t* productName, const wchar_t* version, int mode,
                                                         int) {
  try {
    tvrupdate::UpdateRequest request{productNumber ? productNumber : L"", productName ? productName : L"",
                                     version ? version : L""};
    switch (mode) {
      case TVRUPDATE_MODE_CHECK:
        return tvrupdate::CheckForUpdate(request);
      case TVRUPDATE_MODE_INSTALL:
        return tvrupdate::InstallUpdate(request);
      default:
        return TVRUPDATE_NOTHING;
    }
  } catch (...) {
    return TVRUPDATE_NOTHING;  // nothing may escape into the program
  }
}

extern "C" __declspec(dllexport) void __stdcall TVRUpdateSetPromptHandler(TVRUpdatePromptFn handler, void* context) {
  tvrupdate::SetPromptHandler(handler, context);
}
