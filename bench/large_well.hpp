// SPDX-License-Identifier: Apache-2.0
#pragma once
// Generated documents for the benchmark.
#include <string>
#include <utility>
#include <vector>

std::string large_well_document();
std::string large_horizontal_well_document();
// A deviated well of 10,000 drilling-fluid intervals, the most a document may hold: the texts'
// placement at its largest.
std::string many_fluid_intervals_document();
// Three offshore wells of the North Sea kind, by name: deep, with many formations, five
// strings and a liner; sized like the public wells of that region.
std::vector<std::pair<std::string, std::string>> north_sea_style_documents();
// The document with the legend's fill switched off: the plot without its fill dots.
std::string without_fill(const std::string& document);
// Every generated well, by name, in the benchmark's order: the North Sea kind, then the large
// wells.
std::vector<std::pair<std::string, std::string>> generated_documents();
