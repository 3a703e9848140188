// SPDX-License-Identifier: Apache-2.0
// Minimum curvature over the survey stations, the survey file and where a run's survey comes from.
#include "core_function/survey.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/numfmt.hpp"
#include "platform/options.hpp"

namespace core_function::survey {

using platform::Failure;
namespace numfmt = platform::numfmt;
namespace json = platform::json;

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

using Vector = std::array<double, 3>;  // north, east, down

Vector tangent(double inclination_deg, double azimuth_deg) {
    const double i = inclination_deg * kDegToRad, a = azimuth_deg * kDegToRad;
    return {std::sin(i) * std::cos(a), std::sin(i) * std::sin(a), std::cos(i)};
}

// The dogleg between two directions, in radians; the half-angle form keeps small doglegs exact.
double dogleg(double i1_deg, double a1_deg, double i2_deg, double a2_deg) {
    const double i1 = i1_deg * kDegToRad, i2 = i2_deg * kDegToRad;
    const double di = std::sin((i2 - i1) / 2), da = std::sin((a2_deg - a1_deg) * kDegToRad / 2);
    const double s = std::sqrt(std::max(0.0, di * di + std::sin(i1) * std::sin(i2) * da * da));
    return 2 * std::asin(std::min(1.0, s));
}

double ratio_factor(double beta) { return beta < 1e-9 ? 1.0 : 2 / beta * std::tan(beta / 2); }

double normalized_azimuth(double degrees) {
    double a = std::fmod(degrees, 360.0);
    if (a < 0) a += 360.0;
    return a;
}

// `from` moved `length` metres along the arc from its direction to `to_dir`, `beta` apart.
PathPoint advance(const PathPoint& from, double length, const Vector& to_dir, double beta) {
    const Vector t1 = tangent(from.inclination_deg, from.azimuth_deg);
    const double rf = ratio_factor(beta);
    PathPoint next;
    next.md_m = from.md_m + length;
    next.northing_m = from.northing_m + length / 2 * (t1[0] + to_dir[0]) * rf;
    next.easting_m = from.easting_m + length / 2 * (t1[1] + to_dir[1]) * rf;
    next.tvd_m = from.tvd_m + length / 2 * (t1[2] + to_dir[2]) * rf;
    const double horizontal = std::hypot(to_dir[0], to_dir[1]);
    next.inclination_deg = std::atan2(horizontal, to_dir[2]) * kRadToDeg;
    next.azimuth_deg = horizontal < 1e-12 ? from.azimuth_deg
                                          : normalized_azimuth(std::atan2(to_dir[1], to_dir[0]) * kRadToDeg);
    return next;
}

std::string metres(double value) { return numfmt::shortest(value) + "m"; }
std::string degrees(double value) { return numfmt::shortest(value) + "°"; }

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\"'");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\"'");
    return text.substr(first, last - first + 1);
}

// A header's name without its unit: "MD (m)", "md_m" and "MD" are all "md".
std::string header_word(const std::string& cell) {
    std::string word;
    for (char c : trimmed(cell)) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return word;
}

// A delimiter inside double quotes belongs to its cell ("1,5" stays one cell).
std::vector<std::string> split(const std::string& line, char delimiter) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == delimiter && !quoted) {
            cells.push_back(trimmed(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(trimmed(cell));
    return cells;
}

}  // namespace

std::vector<PathPoint> minimum_curvature(const std::vector<Station>& stations) {
    std::vector<PathPoint> path;
    if (stations.empty()) return path;
    const Station& first = stations.front();
    if (first.md_m > 0) {
        PathPoint surface;
        surface.azimuth_deg = first.azimuth_deg;
        surface.surface = true;
        path.push_back(surface);
    }
    PathPoint top;
    top.md_m = first.md_m;
    top.tvd_m = first.md_m;
    top.inclination_deg = first.inclination_deg;
    top.azimuth_deg = first.azimuth_deg;
    path.push_back(top);
    for (std::size_t s = 1; s < stations.size(); ++s) {
        const PathPoint& from = path.back();
        const Station& to = stations[s];
        const double beta =
            dogleg(from.inclination_deg, from.azimuth_deg, to.inclination_deg, to.azimuth_deg);
        const double length = to.md_m - from.md_m;
        PathPoint next = advance(from, length, tangent(to.inclination_deg, to.azimuth_deg), beta);
        next.md_m = to.md_m;
        next.inclination_deg = to.inclination_deg;
        next.azimuth_deg = to.azimuth_deg;
        next.dogleg_deg_per_30m = length > 0 ? beta * kRadToDeg / length * 30 : 0;
        path.push_back(next);
    }
    return path;
}

PathPoint at_md(const std::vector<PathPoint>& path, double md_m) {
    if (path.empty()) return {};
    const PathPoint& last = path.back();
    if (md_m == last.md_m) return last;
    if (md_m > last.md_m) {
        const Vector t = tangent(last.inclination_deg, last.azimuth_deg);
        PathPoint point = advance(last, md_m - last.md_m, t, 0);
        point.inclination_deg = last.inclination_deg;
        point.azimuth_deg = last.azimuth_deg;
        return point;
    }
    // Above the first station the hole is vertical.
    const std::size_t first_station = path.front().surface && path.size() > 1 ? 1 : 0;
    if (md_m <= path[first_station].md_m) {
        PathPoint point;
        point.md_m = md_m;
        point.tvd_m = std::max(0.0, md_m);
        point.azimuth_deg = path[first_station].azimuth_deg;
        if (md_m == path[first_station].md_m) point = path[first_station];
        return point;
    }
    const auto after = std::upper_bound(path.begin(), path.end(), md_m,
                                        [](double md, const PathPoint& p) { return md < p.md_m; });
    const PathPoint& from = *(after - 1);
    const PathPoint& to = *after;
    const double beta = dogleg(from.inclination_deg, from.azimuth_deg, to.inclination_deg, to.azimuth_deg);
    const double f = (md_m - from.md_m) / (to.md_m - from.md_m);
    const Vector t1 = tangent(from.inclination_deg, from.azimuth_deg);
    const Vector t2 = tangent(to.inclination_deg, to.azimuth_deg);
    Vector t;
    if (beta < 1e-9) {
        for (int k = 0; k < 3; ++k) t[k] = (1 - f) * t1[k] + f * t2[k];
        const double n = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (double& c : t) c /= n;
    } else {
        const double a = std::sin((1 - f) * beta) / std::sin(beta), b = std::sin(f * beta) / std::sin(beta);
        for (int k = 0; k < 3; ++k) t[k] = a * t1[k] + b * t2[k];
    }
    PathPoint point = advance(from, md_m - from.md_m, t, f * beta);
    point.md_m = md_m;
    point.dogleg_deg_per_30m = to.dogleg_deg_per_30m;
    return point;
}

double closure_azimuth_deg(const PathPoint& point) {
    if (std::hypot(point.northing_m, point.easting_m) < 1e-9) return 0.0;
    return normalized_azimuth(std::atan2(point.easting_m, point.northing_m) * kRadToDeg);
}

void with_vertical_section(std::vector<PathPoint>& path, double azimuth_deg) {
    const double a = azimuth_deg * kDegToRad;
    for (PathPoint& point : path)
        point.section_m = point.northing_m * std::cos(a) + point.easting_m * std::sin(a);
}

Findings check(const std::vector<Station>& stations, std::optional<double> total_depth_m) {
    Findings found;
    if (stations.size() < 2)
        found.errors.push_back("测斜数据至少需要两个测点，现有 " + std::to_string(stations.size()) + " 个");
    for (std::size_t s = 0; s < stations.size(); ++s) {
        const Station& station = stations[s];
        if (!(station.md_m >= 0))
            found.errors.push_back(station.where + ": 测深 " + metres(station.md_m) + " 不能为负");
        if (s > 0 && !(station.md_m > stations[s - 1].md_m))
            found.errors.push_back(station.where + ": 测深 " + metres(station.md_m) + " 应大于上一测点的 " +
                                   metres(stations[s - 1].md_m));
        if (!(station.inclination_deg >= 0 && station.inclination_deg <= 180))
            found.errors.push_back(station.where + ": 井斜角 " + degrees(station.inclination_deg) +
                                   " 不在 0–180° 之内");
        if (!(station.azimuth_deg >= 0 && station.azimuth_deg <= 360))
            found.errors.push_back(station.where + ": 方位角 " + degrees(station.azimuth_deg) +
                                   " 不在 0–360° 之内");
    }
    if (!found.errors.empty()) return found;

    const std::vector<PathPoint> path = minimum_curvature(stations);
    const std::size_t offset = path.size() - stations.size();
    for (std::size_t s = 0; s < stations.size(); ++s) {
        const Station& station = stations[s];
        const PathPoint& point = path[s + offset];
        const double tolerance = 0.5 + 0.001 * station.md_m;
        const struct {
            const std::optional<double>& given;
            double computed;
            const char* name;
        } positions[] = {{station.tvd_m, point.tvd_m, "垂深"},
                         {station.northing_m, point.northing_m, "北坐标"},
                         {station.easting_m, point.easting_m, "东坐标"}};
        bool off = false;
        for (const auto& position : positions) {
            if (!position.given || !(std::fabs(*position.given - position.computed) > tolerance)) continue;
            found.warnings.push_back("测斜数据与计算值不符: " + station.where + ": 给定的" + position.name +
                                     " " + metres(*position.given) + " 与最小曲率法计算的 " +
                                     numfmt::fixed(position.computed, 2) + "m 相差超过 0.5m + 0.1%测深");
            off = true;
            break;
        }
        if (off) break;
    }
    const Station& last = stations.back();
    if (total_depth_m && last.md_m < *total_depth_m)
        found.warnings.push_back("测斜数据止于测深 " + metres(last.md_m) + "，浅于总井深 " +
                                 metres(*total_depth_m) + "，其下按最后测点的井斜 " +
                                 degrees(last.inclination_deg) + "、方位 " + degrees(last.azimuth_deg) +
                                 " 延伸");
    return found;
}

std::vector<Station> parse_csv(const std::string& text, const std::string& file_name) {
    std::vector<std::string> lines;
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const std::string in_file = "测斜文件 " + file_name;
    std::size_t header = 0;
    while (header < lines.size() && trimmed(lines[header]).empty()) ++header;
    if (header == lines.size()) throw Failure(in_file + " 是空的");
    const std::string& head = lines[header];
    const char delimiter = head.find(',') != std::string::npos   ? ','
                           : head.find(';') != std::string::npos ? ';'
                                                                 : '\t';
    const std::vector<std::string> names = split(head, delimiter);

    struct Column {
        std::vector<std::string> aliases;
        const char* shown;
        std::optional<std::size_t> index;
    };
    Column columns[] = {{{"md", "depth", "dept"}, "测深 (MD/DEPTH/DEPT)", {}},
                        {{"inc", "incl", "inclination", "devi"}, "井斜角 (INC/INCL/INCLINATION/DEVI)", {}},
                        {{"azi", "azim", "azimuth"}, "方位角 (AZI/AZIM/AZIMUTH)", {}},
                        {{"tvd"}, "垂深 (TVD)", {}},
                        {{"n", "north", "northing"}, "北坐标 (N/NORTH/NORTHING)", {}},
                        {{"e", "east", "easting"}, "东坐标 (E/EAST/EASTING)", {}}};
    for (std::size_t c = 0; c < names.size(); ++c) {
        const std::string word = header_word(names[c]);
        for (Column& column : columns)
            if (!column.index &&
                std::find(column.aliases.begin(), column.aliases.end(), word) != column.aliases.end())
                column.index = c;
    }
    for (int c = 0; c < 3; ++c)
        if (!columns[c].index) throw Failure(in_file + " 缺少" + columns[c].shown + "列");

    std::vector<Station> stations;
    for (std::size_t l = header + 1; l < lines.size(); ++l) {
        if (trimmed(lines[l]).empty()) continue;
        const std::vector<std::string> cells = split(lines[l], delimiter);
        const std::string where = in_file + " 第" + std::to_string(l + 1) + "行";
        std::optional<double> values[6];
        for (int c = 0; c < 6; ++c) {
            if (!columns[c].index) continue;
            const std::size_t at = *columns[c].index;
            const std::string cell = at < cells.size() ? cells[at] : std::string();
            if (cell.empty() && c >= 3) continue;
            double value = 0;
            if (!numfmt::parse_real(cell, value) || !std::isfinite(value))
                throw Failure(where + ": " + columns[c].shown + " '" + cell + "' 不是数值");
            values[c] = value;
        }
        Station station;
        station.md_m = *values[0];
        station.inclination_deg = *values[1];
        station.azimuth_deg = *values[2];
        station.tvd_m = values[3];
        station.northing_m = values[4];
        station.easting_m = values[5];
        station.where = where;
        stations.push_back(std::move(station));
    }
    return stations;
}

std::vector<Station> read_csv(const std::string& path) {
    if (!std::filesystem::exists(path)) throw Failure("测斜文件 " + path + " 不存在");
    // A device or a pipe named as the survey would never end.
    if (!platform::files::is_regular(path)) throw Failure("测斜文件 " + path + " 不是普通文件");
    constexpr std::uintmax_t kLargest = 64u << 20;
    if (std::filesystem::file_size(path) > kLargest) throw Failure("测斜文件 " + path + " 超过 64 MB");
    return parse_csv(platform::files::read_all(path, kLargest), path);
}

std::vector<Station> from_document(const Json& survey) {
    if (!survey.is_array()) throw json::wrong_kind("deviationData.survey", "列表", survey);
    std::vector<Station> stations;
    for (std::size_t s = 0; s < survey.size(); ++s) {
        const Json& entry = survey[s];
        const std::string where = "deviationData.survey[" + std::to_string(s) + "]";
        if (!entry.is_object()) throw json::wrong_kind(where, "字典", entry);
        auto number = [&](const char* key, bool needed) -> std::optional<double> {
            const Json* value = json::find(entry, key);
            if (value == nullptr || value->is_null()) {
                if (needed) throw Failure(where + " 缺少 " + key);
                return std::nullopt;
            }
            if (!value->is_number()) throw json::wrong_kind(where + "." + key, "数值", *value);
            return value->get<double>();
        };
        Station station;
        station.md_m = *number("md_m", true);
        station.inclination_deg = *number("inclination_deg", true);
        station.azimuth_deg = *number("azimuth_deg", true);
        station.tvd_m = number("tvd_m", false);
        station.northing_m = number("northing_m", false);
        station.easting_m = number("easting_m", false);
        station.where = where;
        stations.push_back(std::move(station));
    }
    return stations;
}

bool has_survey(const Json& document) {
    if (platform::options::current().survey_file) return true;
    const Json* deviation = json::find(document, "deviationData");
    if (deviation == nullptr || !deviation->is_object()) return false;
    for (const char* key : {"survey", "surveyFile"}) {
        const Json* value = json::find(*deviation, key);
        if (value != nullptr && !value->is_null()) return true;
    }
    return false;
}

std::optional<Source> load(const Json& document, const std::string& document_path) {
    if (const auto& file = platform::options::current().survey_file) return Source{read_csv(*file), *file};
    const Json* deviation = json::find(document, "deviationData");
    if (deviation == nullptr || !deviation->is_object()) return std::nullopt;
    const Json* file = json::find(*deviation, "surveyFile");
    if (file != nullptr && !file->is_null()) {
        if (!file->is_string() || file->get<std::string>().empty())
            throw json::wrong_kind("deviationData.surveyFile", "文件名", *file);
        std::filesystem::path path = file->get<std::string>();
        if (path.is_relative()) path = std::filesystem::path(document_path).parent_path() / path;
        return Source{read_csv(path.string()), path.string()};
    }
    const Json* survey = json::find(*deviation, "survey");
    if (survey == nullptr || survey->is_null()) return std::nullopt;
    return Source{from_document(*survey), "deviationData.survey"};
}

double kickoff_md(const std::vector<Station>& stations) {
    for (const Station& station : stations)
        if (station.inclination_deg > 0.5) return station.md_m;
    return stations.empty() ? 0.0 : stations.back().md_m;
}

double section_azimuth_deg(const Json& document, const std::vector<PathPoint>& path) {
    const Json* deviation = json::find(document, "deviationData");
    const Json* given = deviation != nullptr ? json::find(*deviation, "verticalSectionAzimuth_deg") : nullptr;
    if (given != nullptr && given->is_number()) return normalized_azimuth(given->get<double>());
    return path.empty() ? 0.0 : closure_azimuth_deg(path.back());
}

}  // namespace core_function::survey
