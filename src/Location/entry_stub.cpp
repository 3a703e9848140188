// Placeholder entry until the stage exists; delete this file when the real entry lands.
#include "Location/Location.hpp"

namespace Location {
void main() {}
}  // namespace Location
