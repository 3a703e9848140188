// SPDX-License-Identifier: Apache-2.0
#pragma once
// The depth datum: every depth of a document is measured from it. Offshore the air gap and the
// sea lie between it and the mudline; a subsea wellhead stands on the mudline.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace core_function {

// The column's layers above the mudline, by name.
inline constexpr const char* kAirGapName = "气隙";
inline constexpr const char* kSeaName = "海水";

struct Datum {
    std::string type;        // "RKB", "RT", "DF" or "GL"
    double elevation_m = 0;  // above sea level (or ground)
    std::optional<double> water_depth_m;
    bool mudline_wellhead = false;

    bool offshore() const { return water_depth_m && *water_depth_m > 0; }
    // Depths below the datum.
    double sea_level_m() const { return elevation_m; }
    double mudline_m() const { return elevation_m + water_depth_m.value_or(0); }
    double wellhead_m() const { return offshore() && mudline_wellhead ? mudline_m() : 0.0; }
    // "深度基准: RKB 转盘补心，高于海平面 25.0m；水深 95.0m，泥线 120.0m；井口位于泥线"
    std::string description() const;
};

// The document's `datum`; none when absent or null. Throws platform::Failure when it is malformed.
std::optional<Datum> read_datum(const platform::json::Json& document);
// What --check says about the datum: a malformed one, and strings that start in the water below a
// surface wellhead or above a mudline wellhead.
std::vector<std::string> datum_problems(const platform::json::Json& document);

}  // namespace core_function
