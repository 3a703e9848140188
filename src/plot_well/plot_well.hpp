// SPDX-License-Identifier: Apache-2.0
#pragma once
// The well structure plot stage.
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core_function/core_function.hpp"
#include "platform/csv.hpp"
#include "platform/json.hpp"
#include "render/canvas.hpp"

namespace plot_well {

using render::canvas::Figure;
using platform::csv::Table;
using platform::json::Json;

struct VirtualPoint {
    double x = 0;
    double y = 0;
};

// Result of the trajectory drawing, handed to the notes.
struct TrajectoryResult {
    double a_y = 0;
    double kickoff_depth = 0;
    std::optional<VirtualPoint> virtual_point;
    double origin_x = core_function::kOriginX, origin_y = 0;
    double aux_x = 0, aux_y = 0;
    double radius = 0;
    double deviation_angle_rad = 0;
    double a_x = 0;
    double b_x = 0, b_y = 0;
    double extend_x = 0, extend_y = 0;
};

// Mapped pilot hole guide line.
struct PilotGuideLine {
    double top_depth_m = 0;
    double bottom_depth_m = 0;
    double mapped_top_cm = 0;
    double mapped_bottom_cm = 0;
    double mapped_diameter_cm = 0;
    Json highlight = false;
};

// What a text of the plot is, for the placement of later texts and for checks.
enum class LabelKind {
    LayerName,
    DepthLabel,
    DensityScale,
    FluidLabel,
    Title,
    TrajectoryMark,
    HoleNote,
    CasingNote,
    CompletionNote,
    Legend,
    Annotation  // depths on the plot and the title block
};

// A text drawn into the plot, by its ink.
struct PlacedLabel {
    LabelKind kind;
    std::string text;
    render::canvas::Box ink;
    render::canvas::Color color;
    int casing_layer = 0;  // casing notes: the layer of their string in location.csv
    // Where a leader joins the text to its feature (the leader's far end), if it has one.
    std::optional<render::canvas::Point> leader_from;
    std::optional<render::canvas::Point> feature;
};

// The colour's hue, darkened where needed to a contrast of at least 4.5:1 on white.
render::canvas::Color readable_on_white(render::canvas::Color color);
// Contrast of a colour on white by relative luminance, 1 to 21.
double contrast_on_white(const render::canvas::Color& color);
// Bold, left-aligned and vertically centred on its anchor, as the notes are written.
render::canvas::TextStyle bold_note_style(double size_pt, render::canvas::Color color);
// The point of `points` nearest to `to`: where a note's leader starts on its section's walls.
std::optional<render::canvas::Point> nearest_point(const std::vector<render::canvas::Point>& points,
                                                   render::canvas::Point to);
// A text cut to its longest beginning, with an ellipsis, that is at most `width` wide.
std::string fitted_text(const render::canvas::Figure& area, const std::string& text,
                        const render::canvas::TextStyle& style, double width);

struct PlacementIndex;
// A text waiting for its place.
struct LabelRequest {
    render::canvas::Point at;
    std::string text;
    render::canvas::TextStyle style;
    render::canvas::Box bounds;
    LabelKind kind;
    int casing_layer = 0;
    std::optional<render::canvas::Point> feature;
    // Tried where the text finds no place: the same words on more lines.
    std::string narrower;
    // The points of the feature (a section's walls), of which the leader takes the one nearest
    // the text; `feature` stands for them when there are none. Must outlive the placement.
    const std::vector<render::canvas::Point>* feature_points = nullptr;
    // Taken as the feature points where the text finds no place with its own.
    const std::vector<render::canvas::Point>* fallback_feature_points = nullptr;
};

// Column names of one layer and type in location.csv.
struct WallColumns {
    std::string inner_x, inner_y, outer_x, outer_y;
    bool has_inner() const { return !inner_x.empty() && !inner_y.empty(); }
    bool has_outer() const { return !outer_x.empty() && !outer_y.empty(); }
    bool complete() const { return has_inner() && has_outer(); }
};
struct LayerColumns {
    WallColumns hole;
    WallColumns casing;
};

class StratigraphyPlotter {
   public:
    StratigraphyPlotter(std::string stratigraphy_csv = "stratigraphy.csv",
                        std::string drilling_fluid_csv = "drilling_fluid_pressure.csv",
                        std::string deviation_csv = "deviationData.csv",
                        std::string hole_sections_csv = "hole_sections.csv",
                        std::string casing_sections_csv = "casing_sections.csv",
                        std::string well_data_json = "well_data.json",
                        std::string location_csv = "location.csv");

    // --- set-up and inputs
    Json load_well_data() const;
    Json load_legend_config() const;
    void detect_side_tracking_status();
    std::string detect_well_type(const Json& document);
    void adjust_trajectory_width();
    Table load_stratigraphy_data() const;
    Table load_drilling_fluid_data() const;
    Table load_deviation_data() const;
    Table load_location_data() const;
    Table load_hole_sections_data() const;
    Table load_casing_sections_data() const;
    void process();
    // Truth value of a legend switch of the effective configuration.
    bool legend_on(const std::string& key) const;

    // --- combined layout
    void create_combined_plot(const Table& stratigraphy, const Table& drilling_fluid,
                              const Table& deviation, const Table& hole_sections,
                              const Table& casing_sections, const std::string& output_file,
                              std::optional<VirtualPoint> virtual_point, bool draw_virtual_point);
    static std::vector<render::canvas::Color> get_layer_colors(int count);
    void draw_depth_legend(Figure& area, const Table& deviation, double content_height);
    // "{depth}m" labels at the layers' bottoms (mapped y, text), left of the column.
    void draw_depth_labels(Figure& area, const std::vector<std::pair<double, std::string>>& labels);

    // --- drilling-fluid column
    void draw_drilling_fluid_design(Figure& area, const Table& drilling_fluid, double content_height);
    double density_to_x(double density) const;

    // --- trajectory
    // The hole and casing outlines are drawn from `location`, which is used up.
    std::optional<TrajectoryResult> draw_trajectory_design(Figure& area, const Table& deviation,
                                                           double content_height,
                                                           std::optional<VirtualPoint> virtual_point,
                                                           Table* location,
                                                           bool draw_virtual_point = false);
    std::optional<VirtualPoint> _calculate_virtual_point_from_location() const;
    // The path of a surveyed well from the points of location.csv, its targets and a scale bar.
    // The mudline of an offshore well across the well structure area.
    void draw_mudline(Figure& area, double mapped_y);
    void draw_survey_path(Figure& area, const Table& location, double content_height,
                          TrajectoryResult& result);

    // --- pilot hole guide line
    std::optional<PilotGuideLine> load_and_map_pilot_hole_guide_line() const;
    void draw_pilot_hole_guide_line(Figure& area, double origin_x);

    // --- hole and casing outlines
    // Takes the table to end the walls at their bottoms in it.
    void draw_hole_and_casing(Figure& area, Table location);
    void _draw_layer_contour(Figure& area, const Table& location, const WallColumns& columns,
                             int layer, const std::string& type_word,
                             const std::optional<core_function::PaletteColor>& casing_color,
                             const std::string& edge_color, const WallColumns* hole_columns);
    // Valid points: row indices in depth order.
    void _draw_casing_head_triangle(Figure& area, const Table& location,
                                    const std::vector<std::size_t>& valid_rows,
                                    const WallColumns& columns, const std::string& edge_color,
                                    int layer);
    void _draw_casing_hanger(Figure& area, const Table& location,
                             const std::vector<std::size_t>& valid_rows, const WallColumns& columns,
                             const std::string& edge_color, int layer);
    void _draw_single_casing_head_triangle_with_direction(Figure& area, double x, double y,
                                                          double dx, double dy, double size,
                                                          const std::string& color);
    void _draw_single_casing_hanger_with_direction(Figure& area, double x, double y, double dx,
                                                   double dy, double size, const std::string& color);

    // Row indices ordered by 实际深度_m, shallowest first; ties and missing depths (last) keep
    // their file order.
    static std::vector<std::size_t> _order_by_actual_depth(const Table& location,
                                                           std::vector<std::size_t> rows);

    // --- casing fill
    void _fill_casing_with_scattered_points(Figure& area, const Table& location,
                                            const WallColumns& columns, int layer,
                                            const core_function::PaletteColor& casing_color);
    double _get_casing_fill_thickness_for_point(const Table& location, std::size_t row, int layer) const;
    double _get_default_casing_fill_thickness() const;
    void _fill_casing_points_along_direction(Figure& area, double x, double y, double ux, double uy,
                                             double thickness, const std::string& color,
                                             const std::string& label);

    // --- completion: cement, perforations, tubing and packers (only for a document that has
    // them; the switches cementLegend, perforationLegend and tubingLegend are on unless set)
    bool completion_switch_on(const std::string& key) const;
    Table load_cement_data() const;
    Table load_completion_data() const;
    void draw_cement(Figure& area, const Table& location);
    void draw_completion(Figure& area, const Table& location);
    // A completion note at `reach` beside the path at `place`, on its preferred side (+u when
    // `right`) when it fits in the well structure area there, else on the other side; then
    // kept clear of every text placed before. Its feature stands `feature_reach` off the path
    // on the note's side.
    void _completion_note(Figure& area, render::canvas::Point at, render::canvas::Point u, double reach,
                          double feature_reach, bool right, const std::string& text,
                          render::canvas::TextStyle style);

    // --- notes
    void draw_hole_and_casing_notes(Figure& area, const Table& hole_sections,
                                    const Table& casing_sections, double a_y, double kickoff_depth);

    // --- annotations (legendConfig.annotations or --annotate): depths on the plot, title block
    bool annotations_on() const;
    // " @ {depth}m" after a completion note when the annotations are on, else nothing.
    std::string depth_suffix(double metres) const;
    // Shoes, liner tops, cement tops and the total depth, each with its measured depth (and its
    // vertical depth where the well is deviated there).
    void draw_depth_annotations(Figure& area, const Table& casing_sections);
    // The ruled title block under the plot, from `top` down, `width` wide.
    void draw_title_block(Figure& area, double top, double width);
    // Vertical depth in metres at a measured depth, by the drawn path and the depth scale.
    std::optional<double> vertical_depth_at(double md) const;
    std::optional<render::canvas::Point> path_point_at(double md) const;

    // --- text placement
    // Draws a text where it is anchored and remembers its ink, so that later texts keep clear.
    render::canvas::ItemId draw_label(Figure& area, render::canvas::Point at, const std::string& text,
                                        const render::canvas::TextStyle& style, LabelKind kind);
    // Draws a text at the free place nearest to `at` inside `bounds`, where its ink meets no
    // line, mark, fill or text; further than 3 mm from `feature` (default `at`) a thin leader
    // in its colour joins the two. While the combined plot is drawn the texts are placed at its
    // end, over everything drawn. A text that finds no free place is left out, and counted.
    void place_free_label(Figure& area, render::canvas::Point at, const std::string& text,
                          const render::canvas::TextStyle& style, const render::canvas::Box& bounds,
                          LabelKind kind, int casing_layer = 0,
                          std::optional<render::canvas::Point> feature = std::nullopt);
    void place_free_label(Figure& area, LabelRequest request);
    // Places the texts waiting for the end of the drawing.
    void place_pending_labels(Figure& area);
    // The well structure area: x from its left edge over its width, y from 0 to the content
    // height (unbounded below while no combined plot sized it).
    render::canvas::Box well_structure_bounds() const;

    // --- fields
    std::string stratigraphy_csv;
    std::string drilling_fluid_csv;
    std::string deviation_csv;
    std::string hole_sections_csv;
    std::string casing_sections_csv;
    std::string well_data_json;
    std::string location_csv;
    std::string cement_csv = "cement.csv";
    std::string completion_csv = "completion.csv";
    const double layer_width_cm = 2.123;
    const double drilling_fluid_width_cm = 3.0;
    double trajectory_width_cm = 6.0;
    Json legend_config;
    std::string well_type = "straight well";
    bool is_horizontal_well = false;
    bool is_side_tracking = false;
    Json well_data = Json::object();
    Json total_depth_m = 0;
    // Sees the finished combined figure just before it is saved; checks read its texts here.
    std::function<void(const Figure&)> on_figure_drawn;
    // Every text of the current plot, in drawing order, and the figure they belong to.
    std::vector<PlacedLabel> placed_labels;
    std::uint64_t labels_figure = 0;
    void _labels_for(const Figure& area);
    // Texts that found no free place in the current plot.
    std::size_t labels_left_out = 0;
    // Wall points of each section of location.csv ("井筒" or "套管", layer), in depth order:
    // notes find their feature there, and hole notes keep out of the holes.
    std::map<std::pair<std::string, int>, std::vector<render::canvas::Point>> section_walls;
    std::map<int, std::vector<render::canvas::Point>> hole_outlines;
    // The density windows' lower edges, which their labels' leaders start on; kept until the
    // labels waiting for the end of the drawing are placed.
    std::deque<std::vector<render::canvas::Point>> window_edges;
    // The path's points by measured depth, and the depth scale (mapped top, bottom, top m,
    // bottom m of each layer), for the depth annotations.
    std::vector<std::pair<double, render::canvas::Point>> path_by_depth;
    std::vector<std::pair<double, double>> tvd_by_depth;  // measured, vertical (surveyed wells)
    std::vector<std::array<double, 4>> depth_scale;
    std::optional<double> kickoff_md;
    void remember_section_walls(const Table& location);
    // The content height of the current plot, once sized.
    std::optional<double> content_height_cm;
    // Casing colour of each casing layer of location.csv, as its outline was drawn.
    std::map<int, render::canvas::Color> casing_outline_colors;
    // Actual bottom depth of each hole and casing layer of location.csv (file order of the section
    // tables); outlines end there. Empty: outlines run over all their wall points.
    std::map<int, double> hole_bottom_m, casing_bottom_m;
    // Sections of the current drawing ("第{n}层井筒") wider than the build arc is tight.
    std::vector<std::string> folded_sections;

   private:
      std::shared_ptr<PlacementIndex> placement_;
      std::vector<LabelRequest> pending_labels_;
      bool defer_labels_ = false;
      void _place_now(Figure& area, const LabelRequest& asked);
      // location.csv as the virtual point read it, kept for the next load_location_data: a long
      // well's table is read once. Holds the failure's text when the read failed.
      mutable std::optional<Table> read_location_;
      mutable std::optional<std::string> read_location_failure_;
      Table read_location_once() const;
};

// Stage entry: document path from the process-wide argument list.
void main();

}  // namespace plot_well
