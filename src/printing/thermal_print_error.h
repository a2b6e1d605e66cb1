#pragma once
// The one error of every receipt-printing failure; its message is shown to the operator
// unchanged.
#include <stdexcept>
#include <string>

namespace kova {

class ThermalPrintError : public std::runtime_error {
 public:
  explicit ThermalPrintError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kova
