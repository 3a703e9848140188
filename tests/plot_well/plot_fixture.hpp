// SPDX-License-Identifier: Apache-2.0
#pragma once
// Small input tables of the plot stage, written into a temporary folder, and helpers that
// locate drawing coordinates in the written picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/canvas.hpp"
#include "render/png.hpp"
#include "support/test_support.hpp"

namespace plot_fixture {

inline void write_csv(const std::string& path, const std::vector<std::string>& lines) {
    std::string text = "\xEF\xBB\xBF";
    for (const auto& line : lines) text += line + "\r\n";
    test_support::write_file(path, text);
}

// Two layers: 0-1000 m on 0-4 cm and 1000-2500 m on 4-10 cm.
inline const std::vector<std::string> kStratigraphy = {
    "序号,地层名称,顶部深度_m,底部深度_m,厚度_m,映射厚度_cm,映射顶部_cm,映射底部_cm,备注",
    "1,甲,0.0,1000.0,1000.0,4.0,0.0,4.0,x",
    "2,乙,1000.0,2500.0,1500.0,6.0,4.0,10.0,x",
};

inline const std::string kFluidHeader =
    "序号,顶部深度_m,底部深度_m,厚度_m,孔隙压力_gcm3,泥浆密度窗口最小值_gcm3,泥浆密度窗口最大值_gcm3,"
    "映射顶部_cm,映射底部_cm,备注";

// Pore pressure 1.0 and window 1.1 to 1.3 over 2.0 to 3.0 cm.
inline const std::vector<std::string> kDrillingFluid = {
    kFluidHeader,
    "1,500.0,750.0,250.0,1.0,1.1,1.3,2.0,3.0,x",
};

// Mapped trajectory rows; a value of "null" leaves the cell without value.
struct Deviation {
    std::string kickoff = "4.0", angle = "30.0", target_a = "7.0", target_b = "9.0", vertical = "6.0",
                real_kickoff = "null", distance = "2.0";
    std::string real_kickoff_m = "null", target_a_m = "1800.0", target_b_m = "2300.0";
};

inline std::vector<std::string> deviation_lines(const Deviation& d) {
    return {
        "参数名称,数值_m,直接映射_cm,映射值_cm,单位,备注",
        "造斜点深度,1000.0," + d.kickoff + "," + d.kickoff + ",m,x",
        "井斜角度," + d.angle + "," + d.angle + "," + d.angle + ",deg,x",
        "目标点A深度," + d.target_a_m + "," + d.target_a + "," + d.target_a + ",m,x",
        "目标点B深度," + d.target_b_m + "," + d.target_b + "," + d.target_b + ",m,x",
        "A点垂深,1500.0," + d.vertical + "," + d.vertical + ",m,x",
        "真实造斜点深度," + d.real_kickoff_m + "," + d.real_kickoff + "," + d.real_kickoff + ",m,x",
        "AB点距离,500.0," + d.distance + "," + d.distance + ",m,x",
    };
}

inline const std::string kLocationFixed =
    "序号,是否为关键点,详细说明,横坐标,纵坐标,实际深度_m,偏移角,圆心横坐标,圆心纵坐标,方向向量横坐标,"
    "方向向量纵坐标";

// A vertical hole 0.4 cm wide from the surface to `bottom_y`, whose walls give the virtual
// point (8.8, bottom_y).
inline std::vector<std::string> vertical_hole_location(double bottom_y) {
    const std::string y = std::to_string(bottom_y);
    return {
        kLocationFixed +
            ",第1层井筒,第1层井筒外侧横坐标,第1层井筒外侧纵坐标,第1层井筒内侧横坐标,第1层井筒内侧纵坐标",
        "1,起始点,x,8.6,0.0,0.0,0.0,,,1.0,-0.0,0.4,8.4,0.0,8.8,0.0",
        "2,造斜点,x," + std::string("8.6,") + y + ",2500.0,0.0,,,1.0,-0.0,0.4,8.4," + y + ",8.8," + y,
    };
}

// Hole walls at the given corner only, for a virtual point anywhere.
inline std::vector<std::string> corner_location(double x, double y) {
    const std::string xs = std::to_string(x), ys = std::to_string(y);
    return {
        kLocationFixed +
            ",第1层井筒,第1层井筒外侧横坐标,第1层井筒外侧纵坐标,第1层井筒内侧横坐标,第1层井筒内侧纵坐标",
        "1,起始点,x,8.6,0.0,0.0,0.0,,,1.0,-0.0,0.4,8.4,0.0,8.8,0.0",
        "2,B点,x," + xs + "," + ys + ",3000.0,90.0,,,0.0,-1.0,0.4," + xs + "," + ys + "," + xs + "," + ys,
    };
}

// A location table with points but no hole or casing columns.
inline std::vector<std::string> bare_location() {
    return {kLocationFixed, "1,起始点,x,8.6,0.0,0.0,0.0,,,1.0,-0.0"};
}

inline std::string document(const std::string& well_type, const std::string& extra = "") {
    std::string text = "{\"wellType\": \"" + well_type + "\", \"totalDepth_m\": 2500";
    if (!extra.empty()) text += ", " + extra;
    return text + "}";
}

inline const std::string kDeviationData =
    "\"deviationData\": {\"kickoffPoint_m\": 1000, \"deviationAngle_deg\": 30, \"targetPointA_m\": 1800, "
    "\"targetPointB_m\": 2300}";

// A folder with every input of the plot stage; the working directory while it lives.
class PlotInputs {
 public:
    explicit PlotInputs(const std::string& document_text) : cd_(dir_.path()) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        test_support::write_file(file("well_data.json"), document_text);
        write_csv(file("stratigraphy.csv"), kStratigraphy);
        write_csv(file("drilling_fluid_pressure.csv"), kDrillingFluid);
        write_csv(file("deviationData.csv"), deviation_lines(Deviation{}));
        write_csv(file("location.csv"), vertical_hole_location(9.0));
        write_csv(
            file("hole_sections.csv"),
            {"序号,顶部深度_m,底部深度_m,长度_m,直径_cm,备注_in,映射顶部_cm,映射底部_cm,映射直径_cm,备注"});
        write_csv(
            file("casing_sections.csv"),
            {"序号,顶部深度_m,底部深度_m,长度_m,外径_cm,备注_in,映射顶部_cm,映射底部_cm,映射外径_cm,备注"});
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void write(const std::string& name, const std::vector<std::string>& lines) const {
        write_csv(file(name), lines);
    }

 private:
    test_support::TempDir dir_;
    test_support::ChangeDir cd_;
};

constexpr double kPixelsPerCm = 300.0 / 2.54;

// The written picture with drawing coordinates. Nothing of the fixtures stands out right of or
// below the visible area, so its lower right corner is the picture's.
struct Picture {
    render::png::Image image;
    double view_width_cm = 0, view_height_cm = 0;

    // A picture of the stage: the visible area has a margin of one sixtieth right and below.
    Picture(const std::string& path, double content_width_cm, double content_height_cm)
        : Picture(render::png::read(path), content_width_cm + content_width_cm / 60,
                  content_height_cm + content_height_cm / 60) {}
    Picture(render::png::Image written, double view_width, double view_height)
        : image(std::move(written)), view_width_cm(view_width), view_height_cm(view_height) {}

    // The pixel that holds a drawing point, kept inside the picture.
    int px(double x_cm) const {
        return clamp(image.width - (view_width_cm - x_cm) * kPixelsPerCm, image.width);
    }
    int py(double y_cm) const {
        return clamp(image.height - (view_height_cm - y_cm) * kPixelsPerCm, image.height);
    }
    static int clamp(double position, int size) {
        return std::clamp(static_cast<int>(std::floor(position)), 0, size - 1);
    }
    struct Rgb {
        int r, g, b;
    };
    Rgb at(double x_cm, double y_cm) const { return pixel(px(x_cm), py(y_cm)); }
    Rgb pixel(int x, int y) const {
        const auto* p = image.at(x, y);
        if (image.channels >= 3) return {p[0], p[1], p[2]};
        return {p[0], p[0], p[0]};
    }
};

// A bare drawing frame of the stage's kind, w x h cm, y downward, without margins.
inline render::canvas::Figure frame(double width_cm, double height_cm) {
    render::canvas::Figure figure(width_cm / 2.54, height_cm / 2.54);
    figure.set_area(0, 0, 1, 1);
    figure.set_limits(0, width_cm, 0, height_cm, true, true);
    return figure;
}

inline Picture saved(const render::canvas::Figure& figure, const std::string& path, double width_cm,
                     double height_cm) {
    figure.save_png(path, {300, true, 0, true});
    return Picture(render::png::read(path), width_cm, height_cm);
}

inline bool near(const Picture::Rgb& c, int r, int g, int b, int tolerance = 6) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}
inline bool is_red(const Picture::Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; }

// The drawing frame of the combined plot for `width` x `height` cm of content, margins included.
struct Frame {
    double width, height;
    render::canvas::Figure figure;
    Frame(double w, double h) : width(w), height(h), figure((w + w / 60) / 2.54, (h + h / 60) / 2.54) {
        figure.set_area(0, 0, 1, 1);
        figure.set_limits(0, w + w / 60, 0, h + h / 60, true, true);
    }
    Picture save(const std::string& path) const {
        figure.save_png(path);
        return Picture(path, width, height);
    }
};

// Largest channel difference of two colours.
inline int distance(Picture::Rgb a, Picture::Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

}  // namespace plot_fixture
