// Whether this process runs with administrator rights, and whether this is the instance that the
// elevation moniker created for the operator's set-up.
#pragma once

namespace report {

// The process token is elevated (TokenElevation).
bool IsProcessElevated();

// Elevated and hosted in the system's COM surrogate, which is where the elevation moniker puts an
// in-process server. The program itself never runs elevated, so its own instances are never this.
bool IsElevatedSetupHost();

}  // namespace report
