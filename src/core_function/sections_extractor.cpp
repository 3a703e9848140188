#include "core_function/core_function.hpp"
#include "platform/errors.hpp"

namespace core_function {

const SectionKind& SectionKind::hole() {
    static const SectionKind kind{"holeSections", "diameter_mm", "topDepth_m", "hole_sections_raw.csv",
                                  "直径_mm", "hole_sections.csv", "直径_cm", "映射直径_cm", "直径", "井眼段"};
    return kind;
}

const SectionKind& SectionKind::casing() {
    static const SectionKind kind{"casingSections", "od_mm", "bottomDepth_m", "casing_sections_raw.csv",
                                  "外径_mm", "casing_sections.csv", "外径_cm", "映射外径_cm", "外径", "套管段"};
    return kind;
}

SectionsExtractor::SectionsExtractor(const SectionKind& kind_, std::string json_file_path_,
                                     std::string stratigraphy_csv_path_)
    : json_file_path(std::move(json_file_path_)),
      stratigraphy_csv_path(std::move(stratigraphy_csv_path_)),
      kind(kind_) {}

Json SectionsExtractor::load_json_data() const { throw platform::Failure("未实现"); }
Json SectionsExtractor::extract_sections_data(const Json&) const { throw platform::Failure("未实现"); }
void SectionsExtractor::export_raw_data(const Json&, const std::string&) const {
    throw platform::Failure("未实现");
}
void SectionsExtractor::map_raw_data(const std::string&, const std::string&, const std::string&) const {
    throw platform::Failure("未实现");
}
void SectionsExtractor::process_step1_extract(const std::string&) const { throw platform::Failure("未实现"); }
void SectionsExtractor::process_step2_map(const std::string&, const std::string&) const {
    throw platform::Failure("未实现");
}

}  // namespace core_function
