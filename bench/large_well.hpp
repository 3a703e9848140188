#pragma once
#include <string>

// A generated deviated well far larger than any real one: 500 strata, 200 hole sections,
// 200 casing strings, 300 drilling-fluid intervals.
std::string large_well_document();
