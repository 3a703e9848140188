#include "platform/canvas.hpp"

#include "platform/errors.hpp"

namespace platform::canvas {

namespace {
[[noreturn]] void todo() { throw Failure("绘图功能尚未实现"); }
}  // namespace

Color parse_color(std::string_view) { todo(); }
const std::array<Color, 8> kSet2{};
const std::array<Color, 12> kSet3{};

struct Figure::Impl {};

Figure::Figure(double, double) : impl_(std::make_unique<Impl>()) {}
Figure::~Figure() = default;
Figure::Figure(Figure&&) noexcept = default;
Figure& Figure::operator=(Figure&&) noexcept = default;

void Figure::set_area(double, double, double, double) {}
void Figure::set_limits(double, double, double, double, bool, bool) {}
void Figure::rectangle(double, double, double, double, const ShapeStyle&, Layer) {}
void Figure::polygon(const std::vector<Point>&, const ShapeStyle&, Layer) {}
void Figure::polyline(const std::vector<Point>&, const LineStyle&, Layer) {}
void Figure::line(Point, Point, const LineStyle&, Layer) {}
void Figure::marker(Point, Marker, double, const MarkerStyle&, Layer) {}
void Figure::dots(const std::vector<Point>&, double, Color, double, Layer) {}
ItemId Figure::text(Point, std::string, const TextStyle&) { return 0; }
Box Figure::text_extent(ItemId) const { todo(); }
std::pair<double, double> Figure::measure_points(const std::string&, const TextStyle&) const { todo(); }
void Figure::save_png(const std::string&, const SaveOptions&) const { todo(); }

void set_font_family(const std::string&, std::vector<std::string>) {}
std::vector<std::string> font_family(const std::string&) { return {}; }
int unknown_glyphs(const std::string&, const TextStyle&) { todo(); }
std::vector<std::string> faces_used(const std::string&, const TextStyle&) { todo(); }

}  // namespace platform::canvas
