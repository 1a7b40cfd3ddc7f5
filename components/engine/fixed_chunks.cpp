/*
 * Hands out one shared chunk per pattern and length, building it when no live one matches. The
 * table holds weak references, so a chunk is freed with its last user and its stale entry goes at
 * the next call. One lock spans search and fill, so simultaneous requests share a chunk.
 */
#include "components/engine/fixed_chunks.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace velmorad {

namespace {

struct Entry {
  uint8_t bytes[3];
  uint8_t period;
  uint32_t length;
  std::weak_ptr<const uint8_t> chunk;
};

std::mutex g_lock;
std::vector<Entry> g_entries;

}  // namespace

std::shared_ptr<const uint8_t> SharedFixedChunk(const PassPattern& pass, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_entries.erase(std::remove_if(g_entries.begin(), g_entries.end(), [](const Entry& e) { return e.chunk.expired(); }),
                  g_entries.end());
  for (const Entry& e : g_entries) {
    if (e.period != pass.period || e.length != length) continue;
    if (!std::equal(e.bytes, e.bytes + pass.period, pass.bytes)) continue;
    // The last owner can let go without g_lock, even after the sweep above; lock() then yields
    // null and a new chunk is built.
    if (std::shared_ptr<const uint8_t> chunk = e.chunk.lock()) return chunk;
  }
  auto* p = static_cast<uint8_t*>(VirtualAlloc(nullptr, length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (p == nullptr) return nullptr;
  if (pass.period == 1) {
    std::memset(p, pass.bytes[0], length);
  } else {
    for (uint32_t i = 0; i < length; ++i) p[i] = pass.bytes[i % pass.period];
  }
  // MEM_RELEASE requires size 0 and frees the whole reservation.
  std::shared_ptr<const uint8_t> chunk(p,
                                       [](const uint8_t* q) { VirtualFree(const_cast<uint8_t*>(q), 0, MEM_RELEASE); });
  Entry entry{{pass.bytes[0], pass.bytes[1], pass.bytes[2]}, pass.period, length, chunk};
  g_entries.push_back(entry);
  return chunk;
}

}  // namespace velmorad
