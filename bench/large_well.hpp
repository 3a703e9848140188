#pragma once
#include <string>

// A generated deviated well far larger than any real one: 500 strata, 200 hole sections,
// 200 casing strings, 300 drilling-fluid intervals.
std::string large_well_document();
// A generated horizontal well: 400 strata, 150 hole sections, 150 casing strings, fill on.
std::string large_horizontal_well_document();
// A deviated well of 10,000 drilling-fluid intervals, the most a document may hold: the texts'
// placement at its largest.
std::string many_fluid_intervals_document();
