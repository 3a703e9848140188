#pragma once
// The trajectory point stage.
#include <string>

namespace Location {

// Stage entry: document path from the process-wide argument list.
void main();

}  // namespace Location
