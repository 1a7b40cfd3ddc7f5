/*
 * Holds the module handle and two atomic counts; either count above zero keeps the server in use.
 */
#include "components/report/module.h"

#include <atomic>

namespace report {
namespace {

HMODULE g_module = nullptr;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

}  // namespace

// Until SetThisModule stores a handle, this is the process's executable.
HMODULE ThisModule() { return g_module ? g_module : GetModuleHandleW(nullptr); }
void SetThisModule(HMODULE module) { g_module = module; }

void ObjectCreated() { ++g_objects; }
void ObjectDestroyed() { --g_objects; }
void LockServer(bool lock) { lock ? ++g_locks : --g_locks; }
bool ServerInUse() { return g_objects.load() > 0 || g_locks.load() > 0; }

}  // namespace report
