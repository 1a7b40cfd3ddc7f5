#include "settings/product_names.h"

#include <atomic>

namespace settings {
namespace {

// Read by every thread that builds a settings key; written only by the source's own creation and
// deletion, which happen while no worker runs.
std::atomic<ProductNamesSource*> registered{nullptr};

}  // namespace

void RegisterProductNames(ProductNamesSource* source) noexcept { registered.store(source, std::memory_order_release); }

void UnregisterProductNames(const ProductNamesSource* source) noexcept {
  ProductNamesSource* expected = const_cast<ProductNamesSource*>(source);
  registered.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

ProductNamesSource* RegisteredProductNames() noexcept { return registered.load(std::memory_order_acquire); }

}  // namespace settings
