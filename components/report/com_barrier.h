// The exception barrier of every COM entry point: no C++ exception ever reaches a COM caller, which
// could neither catch it nor clean up after it. Out of memory becomes E_OUTOFMEMORY, anything else
// E_UNEXPECTED.
#pragma once

#include <windows.h>

#include <new>

#include "components/report/trace.h"

namespace report {

template <typename Body>
HRESULT ComBarrier(const wchar_t* operation, Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    Trace(operation, L": out of memory");
    return E_OUTOFMEMORY;
  } catch (...) {
    Trace(operation, L": stopped on an internal error");
    return E_UNEXPECTED;
  }
}

}  // namespace report
