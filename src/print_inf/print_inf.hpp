#pragma once
// The section information picture stage.
#include <string>

namespace print_inf {

// Stage entry; always reads "well_data.json" in the working directory.
void main();

}  // namespace print_inf
