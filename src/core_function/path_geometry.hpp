// SPDX-License-Identifier: Apache-2.0
#pragma once
// Walls along a drawn well path: the path is a sequence of points in drawing centimetres, each
// with the unit normal toward the inside of its bend; a wall is the path moved by a distance
// along the normals. Works on any such sequence, whatever laid the path out.
#include <vector>

#include "render/canvas.hpp"

namespace core_function {

using render::canvas::Point;

// Cuts the loops out of a wall, one point per path point: where the offset is larger than the
// bend's radius the wall runs back over itself, and the points of such a loop are replaced by
// the point where it closes, so the wall follows the envelope. Only loops that close within a
// few offsets along the path are cut: farther crossings are parts of the well that really meet.
// True when a loop was cut.
bool cut_wall_loops(std::vector<Point>& wall, const std::vector<Point>& path, double offset);

// The unit normal at each point of a polyline, to the left of the way it runs on the drawing
// (y downward): (1, 0) where it runs straight down. At a vertex it bisects the two pieces that
// meet there; a point repeated takes the normal of its neighbours. (0, 0) where the whole
// path has no length.
std::vector<Point> path_normals(const std::vector<Point>& path);

// The path moved by `offset` along the normals (positive toward the inside), loops cut.
std::vector<Point> offset_wall(const std::vector<Point>& path, const std::vector<Point>& normals,
                               double offset);

}  // namespace core_function
