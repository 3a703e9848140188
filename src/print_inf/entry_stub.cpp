// Placeholder entry until the stage exists; delete this file when the real entry lands.
#include "print_inf/print_inf.hpp"

namespace print_inf {
void main() {}
}  // namespace print_inf
