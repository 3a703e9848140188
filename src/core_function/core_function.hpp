// SPDX-License-Identifier: Apache-2.0
#pragma once
// Shared well tools: the depth scale, the casing colours, the hole sections and the
// trajectory parameters.
#include <optional>
#include <string>
#include <vector>

#include "render/canvas.hpp"
#include "platform/csv.hpp"
#include "platform/json.hpp"

namespace core_function {

using platform::json::Json;

// The access setting that unlocks the detailed report and the virtual point. Read from the
// environment variable DETAIL_ACCESS_KEY; never printed or written anywhere.
const std::string& detail_access_key();
// True only when `key` is text exactly equal to the setting.
bool key_matches(const Json* key);
// A non-matching key as messages show it: masked when it holds the setting's text in any
// letter case (a key with a blank added, say), which would otherwise show the setting.
std::string shown_key(const std::string& key_text);

// The optional completion topics of a document: cement behind the casing strings (a
// `cementTop_m` of a casing string), and `perforations`, `tubing` or `packers` of
// `wellboreStructure`.
bool has_cement_topic(const Json& document);
bool has_completion_topic(const Json& document);

// ---------------------------------------------------------------------------------------
// Depth scale
struct StratigraphyLayer {
    double topDepth_m = 0;
    double bottomDepth_m = 0;
    double mapped_top_cm = 0;
    double mapped_bottom_cm = 0;
};
using StratigraphyMapping = std::vector<StratigraphyLayer>;

class DepthMappingMixin {
   public:
    virtual ~DepthMappingMixin() = default;
    // Reads "顶部深度_m", "底部深度_m", "映射顶部_cm", "映射底部_cm" of every row.
    static StratigraphyMapping load_stratigraphy_mapping(const std::string& stratigraphy_csv_path);
    // Maps one actual depth (m) to the drawing (cm). Throws Failure on an empty scale and on a
    // division by zero.
    static double calculate_mapped_depth(double actual_depth_m, const StratigraphyMapping& mapping);
};

// ---------------------------------------------------------------------------------------
// Casing colours
struct PaletteColor {
    bool is_text = true;   // "#RRGGBB" text; otherwise an RGBA quadruple (Set2 fall-back)
    std::string text;
    render::canvas::Color rgba{};
    render::canvas::Color resolved() const;  // for drawing
};

class ColorUtils {
   public:
    static std::vector<PaletteColor> get_casing_colors(int num_casings);
    static std::string darken_color(const PaletteColor& color, double factor = 0.7);
    static std::string darken_color(const std::string& color, double factor = 0.7);
    static std::string lighten_color(const PaletteColor& color, double factor = 0.4);
    static std::string lighten_color(const std::string& color, double factor = 0.4);
};

// ---------------------------------------------------------------------------------------
// Hole and casing sections: one implementation of the twin design, parameterised by the
// differences between holes and casings.
struct SectionKind {
    std::string array_key;           // "holeSections" / "casingSections"
    std::string diameter_key;        // "diameter_mm" / "od_mm"
    std::string sort_key;            // "topDepth_m" / "bottomDepth_m"
    std::string raw_file;            // "hole_sections_raw.csv" / "casing_sections_raw.csv"
    std::string raw_diameter_column; // "直径_mm" / "外径_mm"
    std::string mapped_file;         // "hole_sections.csv" / "casing_sections.csv"
    std::string diameter_cm_column;  // "直径_cm" / "外径_cm"
    std::string mapped_diameter_column;  // "映射直径_cm" / "映射外径_cm"
    std::string note_word;           // "直径" / "外径"
    std::string kind_word;           // "井眼段" / "套管段"
    static const SectionKind& hole();
    static const SectionKind& casing();
};

class SectionsExtractor : public DepthMappingMixin {
   public:
    SectionsExtractor(const SectionKind& kind, std::string json_file_path,
                      std::string stratigraphy_csv_path = "stratigraphy.csv");

    Json load_json_data() const;
    // The section array after the checks; throws KeyFailure / Failure.
    Json extract_sections_data(const Json& data) const;
    void export_raw_data(const Json& sections, const std::string& output_file) const;
    void map_raw_data(const std::string& raw_csv_file, const std::string& stratigraphy_csv_path,
                      const std::string& output_file) const;
    void process_step1_extract(const std::string& output_file) const;
    void process_step2_map(const std::string& raw_csv_file, const std::string& output_file) const;

    const std::string json_file_path;
    const std::string stratigraphy_csv_path;
    const SectionKind& kind;
};

class HoleSectionsExtractor : public SectionsExtractor {
   public:
    explicit HoleSectionsExtractor(std::string json_file_path,
                                   std::string stratigraphy_csv_path = "stratigraphy.csv")
        : SectionsExtractor(SectionKind::hole(), std::move(json_file_path),
                            std::move(stratigraphy_csv_path)) {}
    Json extract_hole_sections_data(const Json& data) const { return extract_sections_data(data); }
    void process_step1_extract(const std::string& output_file = "hole_sections_raw.csv") const {
        SectionsExtractor::process_step1_extract(output_file);
    }
    void process_step2_map(const std::string& raw_csv_file = "hole_sections_raw.csv",
                           const std::string& output_file = "hole_sections.csv") const {
        SectionsExtractor::process_step2_map(raw_csv_file, output_file);
    }
};

// ---------------------------------------------------------------------------------------
// Trajectory parameters
class DeviationDataExtractor : public DepthMappingMixin {
   public:
    explicit DeviationDataExtractor(std::string json_file_path,
                                    std::string stratigraphy_csv_path = "stratigraphy.csv");

    // The mapping under `deviationData`; throws KeyFailure / Failure.
    Json extract_deviation_data(const Json& data) const;
    void export_raw_data(const Json& deviation_data,
                         const std::string& output_file = "deviationData_raw.csv") const;
    void process_step1_extract_with_data(const Json& data,
                                         const std::string& output_file = "deviationData_raw.csv") const;
    void process_step2_map(const std::string& raw_csv_file = "deviationData_raw.csv",
                           const std::string& output_file = "deviationData.csv") const;
    void map_raw_data(const std::string& raw_csv_file, const std::string& stratigraphy_csv_path,
                      const std::string& output_file) const;

    const std::string json_file_path;
    const std::string stratigraphy_csv_path;
};

}  // namespace core_function

// ---------------------------------------------------------------------------------------
// Trajectory layout shared by the trajectory and plot stages.
namespace core_function {

// The mapped trajectory parameters of deviationData.csv ("映射值_cm" by "参数名称").
// A value is NaN where the file has no value; the has_ flags tell which rows exist.
struct DeviationParameters {
    double kickoff_depth;
    double deviation_angle;
    double target_a_depth;
    double target_b_depth;
    double ab_distance;
    double target_a_vertical_depth;
    double real_kickoff_depth;
    bool has_kickoff = false, has_angle = false, has_target_a = false, has_target_b = false,
         has_ab_distance = false, has_vertical = false, has_real_kickoff = false;

    DeviationParameters();
    // Later rows with the same name replace earlier ones; other names are ignored.
    static DeviationParameters from_table(const platform::csv::Table& table);
    // The five rows the layout needs: kickoff, angle, target A, target B, A-B distance.
    bool complete() const;
};

// A document without kickoffPoint_m leaves the kickoff's mapped value missing while the stages
// announce REAL_kickoffPoint_m in its place: the path then starts at that one's mapped value.
// Prints what it takes; true when it took it.
bool use_real_kickoff_when_missing(DeviationParameters& params);

// Origin of the well path on the drawing; the vertical part always stands here.
inline constexpr double kOriginX = 8.6;

// The build arc and tangent for an angle in use (degrees).
struct BuildGeometry {
    double theta_deg, theta;   // angle in use, degrees and radians
    double radius;
    bool radius_from_vertical_depth;  // false: the fall-back (A - K) / 3.1415
    double cx, cy;             // arc centre
    double ax, ay;             // target A
    double bx, by;             // target B
};

// Radius rule: (V - K) / sin θ when V is present and sin θ != 0, else (A - K) / 3.1415.
BuildGeometry build_geometry(const DeviationParameters& p, double theta_deg);
// Prints the radius line (or the fall-back warning), the centre line and the A line.
void print_build_geometry(const BuildGeometry& g, const DeviationParameters& p);

// ---------------------------------------------------------------------------------------
// Well type, shared by the trajectory and plot stages.

// Width of the well structure area: 12.0 cm when laid out as horizontal, 9.0 for a deviated
// well, 6.0 for a straight one.
double structure_area_width_cm(bool horizontal_layout, const std::string& well_type);

// `wellType` with surrounding white space removed, lower-cased; "" when absent.
// Throws Failure when it is present but not text.
std::string normalized_well_type(const Json& document);

// For a deviated or horizontal well (`type` as normalised): fills an empty kickoffPoint_m
// of the in-memory `deviationData` with a stand-by value and tests the three keys the layout
// needs. real_kickoff_when_present: take REAL_kickoffPoint_m whenever the key is present
// (else only when it holds a value). Prints the decisions; false when keys are missing.
// Throws Failure when deviationData is not a mapping or totalDepth_m is needed but not a number.
bool check_deviation_fields(Json& document, const std::string& type, const Json& total_depth_m,
                            bool real_kickoff_when_present);

}  // namespace core_function
