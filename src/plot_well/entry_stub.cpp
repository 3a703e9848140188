// Placeholder entry until the stage exists; delete this file when the real entry lands.
#include "plot_well/plot_well.hpp"

namespace plot_well {
void main() {}
}  // namespace plot_well
