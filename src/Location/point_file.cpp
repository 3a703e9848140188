// SPDX-License-Identifier: Apache-2.0
// The point file location.csv: one row per recorded point and the predicted-bottom row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>

#include "Location/Location.hpp"
#include "core_function/path_geometry.hpp"
#include "platform/numfmt.hpp"
#include "platform/workers.hpp"

namespace Location {

namespace numfmt = platform::numfmt;
using Source = WellTrajectoryGenerator::FileColumn::Source;

namespace {

enum FixedColumn : std::size_t {
    kNumber,
    kPointType,
    kDetailedType,
    kX,
    kY,
    kDepth,
    kAngle,
    kCenterX,
    kCenterY,
    kDirectionX,
    kDirectionY,
    kFixedCount
};

std::optional<double> read_back(const std::string& text) {
    double value = 0;
    if (text.empty() || !numfmt::parse_real(text, value)) return std::nullopt;
    return value;
}

std::string fixed_or_empty(const std::optional<double>& value, int decimals) {
    return value ? numfmt::fixed(*value, decimals) : std::string();
}

}  // namespace

std::vector<WellTrajectoryGenerator::FileColumn> WellTrajectoryGenerator::file_columns() const {
    static const std::pair<const char*, int> fixed_columns[kFixedCount] = {
        {"序号", 0},       {"是否为关键点", 0},   {"详细说明", 0},      {"横坐标", 4},
        {"纵坐标", 4},     {"实际深度_m", 2},     {"偏移角", 2},        {"圆心横坐标", 4},
        {"圆心纵坐标", 4}, {"方向向量横坐标", 6}, {"方向向量纵坐标", 6}};
    static const char* const sides[4] = {"外侧横坐标", "外侧纵坐标", "内侧横坐标", "内侧纵坐标"};

    std::vector<FileColumn> columns;
    for (std::size_t i = 0; i < kFixedCount; ++i)
        columns.push_back({fixed_columns[i].first, Source::Fixed, i, 0, fixed_columns[i].second});

    const std::size_t layers = std::max(hole_sections.size(), casing_sections.size());
    // A surveyed path adds its place in the ground at the end.
    static const char* const drilled[] = {"垂深_m", "北坐标_m", "东坐标_m", "视平移_m", "狗腿度_deg/30m"};
    for (std::size_t layer = 0; layer < layers; ++layer) {
        const std::string prefix = "第" + numfmt::integer(static_cast<std::int64_t>(layer + 1)) + "层";
        if (layer < hole_sections.size()) {
            columns.push_back({prefix + "井筒", Source::Hole, layer, 0, 4});
            for (std::size_t side = 0; side < 4; ++side)
                columns.push_back({prefix + "井筒" + sides[side], Source::Hole, layer, side + 1, 4});
        }
        if (layer < casing_sections.size()) {
            columns.push_back({prefix + "套管", Source::Casing, layer, 0, 4});
            for (std::size_t side = 0; side < 4; ++side)
                columns.push_back({prefix + "套管" + sides[side], Source::Casing, layer, side + 1, 4});
            columns.push_back({prefix + "套管填充厚度", Source::Fill, layer, 0, 4});
        }
    }
    if (surveyed)
        for (std::size_t i = 0; i < std::size(drilled); ++i)
            columns.push_back({drilled[i], Source::Drilled, i, 0, 2});
    return columns;
}

namespace {
constexpr std::size_t kDoglegIndex = 4;  // in drilled_value's order

std::optional<double> drilled_value(const TrajectoryPoint& point, std::size_t index) {
    if (!point.drilled) return std::nullopt;
    const core_function::survey::PathPoint& p = *point.drilled;
    const double values[] = {p.tvd_m, p.northing_m, p.easting_m, p.section_m, p.dogleg_deg_per_30m};
    return index < std::size(values) ? std::optional<double>(values[index]) : std::nullopt;
}

// About a fifth of a microsecond a cell: a long well's tens of thousands of cells a thread are
// worth a thread's start, a short well's hundreds are not.
unsigned threads_for(std::size_t cells) {
    constexpr std::size_t kCellsPerThread = 20000;
    return unsigned(std::min<std::size_t>(cells / kCellsPerThread + 1, 64));
}

// One point's row of the file, made in `row`.
const std::vector<std::string>& point_row(const TrajectoryPoint& point, std::size_t p,
                                          const WellTrajectoryGenerator::PointCells& cells,
                                          const std::vector<WellTrajectoryGenerator::FileColumn>& columns,
                                          std::vector<std::string>& row) {
    row.clear();
    row.push_back(numfmt::integer(static_cast<std::int64_t>(p + 1)));
    row.push_back(point.point_type);
    row.push_back(point.detailed_type);
    row.push_back(numfmt::fixed(point.x, 4));
    row.push_back(numfmt::fixed(point.y, 4));
    row.push_back(numfmt::fixed(point.actual_depth_m, 2));
    row.push_back(fixed_or_empty(point.deviation_angle, 2));
    const bool has_center = point.aux_center_x && point.aux_center_y;
    row.push_back(has_center ? numfmt::fixed(*point.aux_center_x, 4) : std::string());
    row.push_back(has_center ? numfmt::fixed(*point.aux_center_y, 4) : std::string());
    row.push_back(cells.direction ? numfmt::fixed(cells.direction->first, 6) : std::string());
    row.push_back(cells.direction ? numfmt::fixed(cells.direction->second, 6) : std::string());
    for (std::size_t i = kFixedCount; i < columns.size(); ++i) {
        const WellTrajectoryGenerator::FileColumn& column = columns[i];
        switch (column.source) {
            case Source::Hole:
                row.push_back(cells.info.holes[column.index][column.cell]);
                break;
            case Source::Casing:
                row.push_back(cells.info.casings[column.index][column.cell]);
                break;
            case Source::Fill:
                row.push_back(cells.fills[column.index]);
                break;
            case Source::Drilled:
                row.push_back(fixed_or_empty(drilled_value(point, column.index), column.decimals));
                break;
            case Source::Fixed:
                break;
        }
    }
    return row;
}

}  // namespace

void WellTrajectoryGenerator::cut_wall_loops(std::vector<PointCells>& cells, unsigned threads) const {
    using render::canvas::Point;
    // The walls are offset along the whole path, so that a section ending inside a loop ends
    // where the envelope does.
    std::vector<std::size_t> along;
    std::vector<Point> path, normals;
    for (std::size_t p = 0; p < cells.size(); ++p) {
        if (!cells[p].direction) continue;
        along.push_back(p);
        path.push_back({trajectory_points[p].x, trajectory_points[p].y});
        normals.push_back({cells[p].direction->first, cells[p].direction->second});
    }
    auto cut_layer = [&](const SectionRecord& section, auto layer_of) {
        const double half = section.mapped_diameter_cm / 2;
        if (!std::isfinite(half) || half == 0) return;
        for (const int side : {1, -1}) {
            std::vector<Point> wall = path;
            for (std::size_t k = 0; k < wall.size(); ++k) {
                wall[k].x = path[k].x + side * normals[k].x * half;
                wall[k].y = path[k].y + side * normals[k].y * half;
            }
            if (!core_function::cut_wall_loops(wall, path, half)) continue;
            // Cells 1 and 2 hold the outer wall, 3 and 4 the inner one.
            const std::size_t x_cell = side > 0 ? 3 : 1;
            for (std::size_t k = 0; k < along.size(); ++k) {
                LayerCells& walls = layer_of(cells[along[k]]);
                if (walls[x_cell].empty()) continue;
                walls[x_cell] = numfmt::fixed(wall[k].x, 4);
                walls[x_cell + 1] = numfmt::fixed(wall[k].y, 4);
            }
        }
    };
    // Each layer writes its own cells only: the layers are cut side by side.
    const std::size_t holes = hole_sections.size();
    platform::for_each_index(holes + casing_sections.size(), threads, [&](std::size_t i, std::size_t) {
        if (i < holes)
            cut_layer(hole_sections[i], [i](PointCells& c) -> LayerCells& { return c.info.holes[i]; });
        else
            cut_layer(casing_sections[i - holes],
                      [layer = i - holes](PointCells& c) -> LayerCells& { return c.info.casings[layer]; });
    });
}

WellTrajectoryGenerator::PointCells WellTrajectoryGenerator::compute_point_cells(
    const TrajectoryPoint& point) const {
    PointCells cells;
    cells.direction = calculate_direction_vector(point);
    cells.info = get_hole_casing_info(point.actual_depth_m, point.x, point.y, cells.direction);
    cells.fills.reserve(casing_sections.size());
    for (std::size_t n = 1; n <= casing_sections.size(); ++n)
        cells.fills.push_back(calculate_casing_fill_thickness(n, cells.info));
    return cells;
}

std::optional<double> WellTrajectoryGenerator::_get_numeric_value(const TrajectoryPoint& point,
                                                                  const PointCells& cells,
                                                                  const FileColumn& column) const {
    switch (column.source) {
        case Source::Hole:
            return read_back(cells.info.holes[column.index][column.cell]);
        case Source::Casing:
            return read_back(cells.info.casings[column.index][column.cell]);
        case Source::Fill:
            return read_back(cells.fills[column.index]);
        case Source::Drilled:
            return drilled_value(point, column.index);
        case Source::Fixed:
            break;
    }
    switch (column.index) {
        case kX:
            return point.x;
        case kY:
            return point.y;
        case kDepth:
            return point.actual_depth_m;
        case kAngle:
            return point.deviation_angle;
        case kCenterX:
            return point.aux_center_x;
        case kCenterY:
            return point.aux_center_y;
        case kDirectionX:
            if (cells.direction) return cells.direction->first;
            return std::nullopt;
        case kDirectionY:
            if (cells.direction) return cells.direction->second;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

void WellTrajectoryGenerator::_add_predicted_bottom_data(platform::csv::Writer& writer,
                                                         const std::vector<FileColumn>& columns,
                                                         const PointCells& last_cells,
                                                         const PointCells& previous_cells) const {
    std::vector<std::string> row;
    row.reserve(columns.size());
    row.push_back(numfmt::integer(static_cast<std::int64_t>(trajectory_points.size() + 1)));
    row.push_back("预测井底");
    row.push_back("预测井底数据");
    const std::size_t count = trajectory_points.size();
    for (std::size_t i = kDetailedType + 1; i < columns.size(); ++i) {
        std::optional<double> last, previous;
        if (count >= 2) {
            last = _get_numeric_value(trajectory_points[count - 1], last_cells, columns[i]);
            previous = _get_numeric_value(trajectory_points[count - 2], previous_cells, columns[i]);
        }
        // The last step repeated twelve times beyond the last point: a straight line, so
        // without a dogleg.
        if (columns[i].source == Source::Drilled && columns[i].index == kDoglegIndex && last && previous) {
            row.push_back(numfmt::fixed(0.0, columns[i].decimals));
            continue;
        }
        row.push_back(last && previous ? numfmt::fixed(*last + (*last - *previous) * 12, columns[i].decimals)
                                       : std::string());
    }
    writer.row(row);
}

void WellTrajectoryGenerator::save_trajectory_points_to_csv(const std::string& file) {
    update_deviation_angles();
    const std::vector<FileColumn> columns = file_columns();

    platform::csv::Writer writer;
    std::vector<std::string> row;
    row.reserve(columns.size());
    for (const FileColumn& column : columns) row.push_back(column.name);
    writer.row(row);

    // The predicted bottom extrapolates from the last two points: B and the point before it
    // (the last tangent point, or A) in a deviated or horizontal well, the kickoff and the last
    // vertical point in a straight one. Their cells are kept rather than computed again.
    const std::size_t count = trajectory_points.size();
    const unsigned threads = threads_for(count * columns.size());
    std::vector<PointCells> all_cells(count);
    platform::for_each_index(count, threads, [&](std::size_t p, std::size_t) {
        all_cells[p] = compute_point_cells(trajectory_points[p]);
    });
    cut_wall_loops(all_cells, threads);

    // The rows in runs side by side, joined in their order.
    const std::size_t runs = std::min<std::size_t>(count, std::size_t(threads) * 4);
    std::vector<platform::csv::Writer> run_rows(runs);
    platform::for_each_index(runs, threads, [&](std::size_t run, std::size_t) {
        std::vector<std::string> cells;
        cells.reserve(columns.size());
        for (std::size_t p = count * run / runs; p < count * (run + 1) / runs; ++p)
            run_rows[run].row(point_row(trajectory_points[p], p, all_cells[p], columns, cells));
    });
    for (const platform::csv::Writer& rows : run_rows) writer.append(rows);

    PointCells last_cells, previous_cells;
    if (count >= 2) previous_cells = std::move(all_cells[count - 2]);
    if (count >= 1) last_cells = std::move(all_cells[count - 1]);

    _add_predicted_bottom_data(writer, columns, last_cells, previous_cells);
    // Written in one piece: a failure leaves an earlier file as it was.
    writer.save(file);
    std::cout << "✓ 已添加预测井底数据\n"
              << "✓ 轨迹点已保存到 " << file << "，共 " << count << " 个点\n";
}

}  // namespace Location
