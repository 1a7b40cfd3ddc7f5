// The two modes of TVRUpdate: the quiet check at the program's start and the installation that the
// operator asked for.
#pragma once

#include <string>

namespace tvrupdate {

struct UpdateRequest {
  std::wstring productNumber;
  std::wstring productName;
  std::wstring version;
};

// 2 when the feed offers a newer version for this product, 0 otherwise; shows nothing, returns within
// a few seconds.
int CheckForUpdate(const UpdateRequest& request);

// 1 when the verified newer installer was started, 0 otherwise after telling the operator why (nothing
// when the operator cancelled).
int InstallUpdate(const UpdateRequest& request);

}  // namespace tvrupdate
