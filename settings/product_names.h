// The two names that the product's registry keys are built from ("Software\<company>\<product>").
// The settings do not know where they come from: the language manager registers itself as their
// source when it is created and unregisters when it goes. Until a source is registered there are no
// names, and the settings read their defaults and write nothing.
#pragma once

#include <string>

namespace settings {

class ProductNamesSource {
 public:
  // The company segment: the text of "company_ntv" in the first language.
  virtual std::wstring CompanyName() = 0;
  // The product segment: the text of "product_name" in the current language.
  virtual std::wstring ProductName() = 0;

 protected:
  ~ProductNamesSource() = default;
};

// Makes `source` the process-wide source of the names (replacing any earlier one). It is registered
// on the window's thread before any worker starts, and must stay alive until it unregisters.
void RegisterProductNames(ProductNamesSource* source) noexcept;
// Forgets `source` if it is the registered one; a source that was already replaced changes nothing.
void UnregisterProductNames(const ProductNamesSource* source) noexcept;
// The registered source, or none.
ProductNamesSource* RegisteredProductNames() noexcept;

}  // namespace settings
