// SPDX-License-Identifier: Apache-2.0
#pragma once
// The well as drilled: a directional survey (stations of measured depth, inclination and
// azimuth), its positions by minimum curvature, and where a document's survey comes from.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace core_function::survey {

using platform::json::Json;

// One station as delivered; the positions are the survey company's own, when given.
struct Station {
    double md_m = 0;
    double inclination_deg = 0;
    double azimuth_deg = 0;
    std::optional<double> tvd_m, northing_m, easting_m;
    std::string where;  // "第5行" of a file, "第3个测点" of the document: for messages
};

// One point of the path, metres from the surface location; the section displacement is
// along the vertical-section azimuth (set by with_vertical_section).
struct PathPoint {
    double md_m = 0;
    double inclination_deg = 0;
    double azimuth_deg = 0;
    double tvd_m = 0;
    double northing_m = 0;
    double easting_m = 0;
    double section_m = 0;
    double dogleg_deg_per_30m = 0;
    bool surface = false;  // the point added above the first station, when that is below the surface
};

// The stations' positions: straight down from the surface to the first station, then minimum
// curvature from station to station. Stations must already pass check().
std::vector<PathPoint> minimum_curvature(const std::vector<Station>& stations);

// The point at `md_m` on the path: on the arc between the stations around it; above the first
// station on the vertical; below the last one straight on in its direction.
PathPoint at_md(const std::vector<PathPoint>& path, double md_m);

// Azimuth (0–360°) from the surface location to the point; 0 when it lies straight below.
double closure_azimuth_deg(const PathPoint& point);
void with_vertical_section(std::vector<PathPoint>& path, double azimuth_deg);

// Errors make the survey unusable; warnings do not.
struct Findings {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};
// At least two stations, depths strictly increasing, angles in range (each bad station
// named), the given positions against the computed ones, and the end against total depth.
Findings check(const std::vector<Station>& stations, std::optional<double> total_depth_m);

// A survey file: comma (or semicolon or tab) separated, one header row whose names are
// matched without letter case: MD/DEPTH/DEPT, INC/INCL/INCLINATION/DEVI, AZI/AZIM/AZIMUTH
// and optional TVD, N/NORTH/NORTHING, E/EAST/EASTING (metres and degrees); other columns are
// ignored. Throws platform::Failure naming the file and the line of a bad row.
std::vector<Station> read_csv(const std::string& path);
std::vector<Station> parse_csv(const std::string& text, const std::string& file_name);

// The stations of `deviationData.survey`. Throws platform::Failure naming a bad station.
std::vector<Station> from_document(const Json& survey);

// The survey of a run, when it has one: the file of --survey wins over
// `deviationData.surveyFile` (relative to the document's folder), which wins over
// `deviationData.survey`.
struct Source {
    std::vector<Station> stations;
    std::string origin;  // the file's path, or "deviationData.survey"
};
bool has_survey(const Json& document);
// Throws platform::Failure when the survey cannot be read.
std::optional<Source> load(const Json& document, const std::string& document_path);

// The kickoff of a survey: the first station past 0.5° of inclination (the last one when none is).
double kickoff_md(const std::vector<Station>& stations);

// The vertical-section azimuth: `deviationData.verticalSectionAzimuth_deg` when a number,
// else the closure azimuth of the last station.
double section_azimuth_deg(const Json& document, const std::vector<PathPoint>& path);

}  // namespace core_function::survey
