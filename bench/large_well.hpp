#pragma once
#include <string>

// A generated deviated well far larger than any real one: 500 strata, 200 hole sections,
// 200 casing strings, 300 drilling-fluid intervals.
std::string large_well_document();
// A generated horizontal well: 400 strata, 150 hole sections, 150 casing strings, fill on.
std::string large_horizontal_well_document();
