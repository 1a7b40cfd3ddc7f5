// The few values that the shred workers share with the display, process-wide.
//
// progressCallback and callbackContext are written on the window's thread while a shred worker is
// constructed, before its thread runs, and only read by worker threads afterwards; every worker stores
// the same two values (the main dialog's progress callback and its drive list). formatDeviceNumber and
// formatFailed pass the disk being formatted to the formatter's callback, which has no context argument;
// formats run one at a time, so the two never belong to two disks at once.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace app {

// The progress callback as the shredding engine calls it (stdcall): context, device number, code,
// bytes still to write, a value the program ignores, current speed in MB/s.
using ProgressCallback = void(__stdcall*)(void* context, std::uint32_t id, std::int32_t code,
                                          std::uint64_t bytesLeft, std::uint64_t ignored, double speed);

extern std::atomic<ProgressCallback> progressCallback;
extern std::atomic<void*> callbackContext;
extern std::atomic<std::uint32_t> formatDeviceNumber;
extern std::atomic<bool> formatFailed;

}  // namespace app
