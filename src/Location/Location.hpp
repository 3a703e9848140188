// SPDX-License-Identifier: Apache-2.0
#pragma once
// The trajectory point stage: lays the well path out on the drawing, samples it and writes
// every point with its depth, angle and the wall positions of the hole and casing layers.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core_function/core_function.hpp"
#include "core_function/survey.hpp"
#include "core_function/tapered.hpp"
#include "platform/csv.hpp"
#include "platform/json.hpp"

namespace Location {

using platform::json::Json;

// One row of the hole or casing file.
struct SectionRecord {
    double top_depth_m = 0;
    double bottom_depth_m = 0;
    double mapped_diameter_cm = 0;
    std::string note;
};

// One recorded point of the path.
struct TrajectoryPoint {
    std::string point_type;
    std::string detailed_type;
    double x = 0;
    double y = 0;
    double actual_depth_m = 0;
    std::optional<double> deviation_angle;
    std::optional<double> aux_center_x;
    std::optional<double> aux_center_y;
    // A point of a surveyed path: its place in the ground. Its angle is its own, not its type's.
    std::optional<core_function::survey::PathPoint> drilled;
    // The path's unit normal toward the inner walls, for a path laid out from points rather than
    // from the arc: taken before the centre and the angle.
    std::optional<std::pair<double, double>> normal;
};

// Actual depths in metres. The kickoff may be the document's own value, which is kept as
// written so that messages show it unchanged; it need not even be a number.
struct KeyDepths {
    Json start = 0.0;
    Json kickoff = 0.0;
    Json target_a = 0.0;
    Json target_b = 0.0;
};

// Inserted points per segment.
struct SegmentCounts {
    long start_to_kickoff = 0;
    long kickoff_to_a = 0;
    long a_to_b = 0;
};

struct SegmentLengths {
    double start_to_kickoff = 0;
    double kickoff_to_a = 0;
    double a_to_b = 0;
};

struct SegmentLayout {
    SegmentLengths lengths;
    SegmentCounts points;
};

using Direction = std::optional<std::pair<double, double>>;

// Cell texts of one layer: diameter, outer x, outer y, inner x, inner y (4 decimals or "").
using LayerCells = std::array<std::string, 5>;

// The hole and casing information of one point, layer by layer in file order.
struct HoleCasingInfo {
    std::vector<LayerCells> holes;
    std::vector<LayerCells> casings;
};

class WellTrajectoryGenerator {
 public:
    explicit WellTrajectoryGenerator(std::string deviation_csv = "deviationData.csv",
                                     std::string hole_sections_csv = "hole_sections.csv",
                                     std::string casing_sections_csv = "casing_sections.csv",
                                     std::string well_data_json = "well_data.json");

    // The whole stage; prints its own failure line and never lets an ordinary error out.
    void process();

    // Set-up
    Json load_well_data() const;
    std::string detect_well_type(const Json& document);
    void adjust_trajectory_width();
    void load_key_depths();
    void load_hole_and_casing_data();
    platform::csv::Table load_deviation_data() const;
    platform::csv::Table load_hole_sections_data() const;
    platform::csv::Table load_casing_sections_data() const;

    // Geometry
    void generate_trajectory_points(const platform::csv::Table& deviation_table, double total_height = 20.0);
    // The path of a survey: the vertical by the depth scale at true vertical depth, the
    // horizontal the section displacement at one scale that keeps the widest hole in the area.
    void generate_survey_points(const core_function::survey::Source& source);
    SegmentLayout calculate_segment_lengths(const core_function::DeviationParameters& params, double origin_x,
                                            double origin_y) const;
    Direction calculate_direction_vector(const TrajectoryPoint& point) const;

    // Point attributes
    void add_trajectory_point(const std::string& point_type, double x, double y,
                              std::optional<double> actual_depth = std::nullopt,
                              std::optional<std::string> detailed_type = std::nullopt,
                              std::optional<double> aux_center_x = std::nullopt,
                              std::optional<double> aux_center_y = std::nullopt);
    double calculate_actual_depth(const std::string& point_type, double y) const;
    double calculate_insertion_point_depth(double y) const;
    std::string get_detailed_type(const std::string& point_type) const;
    static double calculate_ab_deviation_angle(double ax, double ay, double bx, double by);
    std::optional<double> get_deviation_angle_for_point(const std::string& point_type,
                                                        const std::string& detailed_type) const;
    void update_deviation_angles();
    HoleCasingInfo get_hole_casing_info(double actual_depth, double x, double y,
                                        const Direction& direction) const;
    static std::string calculate_casing_fill_thickness(std::size_t casing_layer, const HoleCasingInfo& info);

    // Measured depths: each point's length along the laid-out path, in metres. The key points
    // keep their key depths where these run forward; elsewhere, and past the last of them, the
    // metres go on at the rate of the last span that had them. Never decreasing.
    void assign_measured_depths();
    // What the points must reach: the total depth and every hole, casing and completion bottom.
    struct NamedBottom {
        std::string name;
        double bottom_m;
    };
    std::vector<NamedBottom> required_bottoms() const;
    // Fails naming the first section whose bottom lies beyond the last row of the point file.
    void check_points_reach_bottoms() const;

    // Point file
    void save_trajectory_points_to_csv(const std::string& file = "location.csv");

    std::string deviation_csv;
    std::string hole_sections_csv;
    std::string casing_sections_csv;
    std::string well_data_json;
    std::string completion_csv = "completion.csv";
    std::string well_type = "straight well";
    bool is_horizontal_well = false;
    Json well_data = Json::object();
    Json total_depth_m = 0;
    KeyDepths key_depths;
    std::vector<SectionRecord> hole_sections;
    std::vector<SectionRecord> casing_sections;
    std::vector<TrajectoryPoint> trajectory_points;
    SegmentCounts segment_points;
    std::optional<double> ab_deviation_angle;
    double trajectory_width_cm = 6.0;
    bool surveyed = false;  // the path comes from a survey
    double section_azimuth_deg = 0;
    double horizontal_scale_cm_per_m = 0;
    // The segments of each tapered casing layer (file order), diameters in mm; empty for the others.
    std::vector<std::vector<core_function::tapered::Segment>> casing_segments;

    // One column of the point file and where its value comes from.
    struct FileColumn {
        enum class Source { Fixed, Hole, Casing, Fill, Drilled };
        std::string name;
        Source source = Source::Fixed;
        std::size_t index = 0;  // position among the fixed columns, or the layer (from 0)
        std::size_t cell = 0;   // for hole and casing columns: position within LayerCells
        int decimals = 4;
    };
    std::vector<FileColumn> file_columns() const;

    // What the file needs of one point beyond its record, computed once per point.
    struct PointCells {
        Direction direction;
        HoleCasingInfo info;
        std::vector<std::string> fills;  // one per casing layer
    };
    PointCells compute_point_cells(const TrajectoryPoint& point) const;
    // Walls that run into a loop at a bend tighter than their offset follow its envelope; the
    // layers are shared out among up to `threads` threads.
    void cut_wall_loops(std::vector<PointCells>& cells, unsigned threads = 1) const;
    std::optional<double> _get_numeric_value(const TrajectoryPoint& point, const PointCells& cells,
                                             const FileColumn& column) const;
    void _add_predicted_bottom_data(platform::csv::Writer& writer, const std::vector<FileColumn>& columns,
                                    const PointCells& last_cells, const PointCells& previous_cells) const;

    // A document value as a number (true and false count as 1 and 0), nullopt otherwise.
    static std::optional<double> json_number(const Json& value);

 private:
    double key_depth_value(const Json& depth, const char* what) const;
    struct KeyMetres {
        std::vector<double> metres;
        double rate = 0;  // metres per drawn centimetre of the last span
    };
    // Metres at key points from their path lengths; `given` holds each one's key depth.
    KeyMetres key_point_metres(const std::vector<double>& along, const std::vector<double>& given,
                               const std::vector<const char*>& names, bool report) const;
    // Without a target B the tangent runs on from A to the deepest required bottom.
    void extend_tangent_to_deepest(core_function::DeviationParameters& params, double theta_deg);
};

// Stage entry: document path from the process-wide argument list.
void main();

}  // namespace Location
