#include "platform/csv.hpp"

namespace platform::csv {

void Writer::row(const std::vector<std::string>&) { throw Failure("csv::Writer::row: not implemented"); }
std::string Writer::text() const { throw Failure("csv::Writer::text: not implemented"); }
void Writer::save(const std::string&) const { throw Failure("csv::Writer::save: not implemented"); }
std::string quote_field(const std::string&) { throw Failure("csv::quote_field: not implemented"); }

const std::string& Records::get(std::size_t, const std::string&) const {
    throw Failure("csv::Records::get: not implemented");
}
bool Records::has_column(const std::string&) const { throw Failure("csv::Records::has_column: not implemented"); }
Records read_records(const std::string&) { throw Failure("csv::read_records: not implemented"); }
Records parse_records(const std::string&) { throw Failure("csv::parse_records: not implemented"); }

bool Table::has(const std::string&) const { throw Failure("csv::Table::has: not implemented"); }
std::size_t Table::index(const std::string&) const { throw Failure("csv::Table::index: not implemented"); }
bool Table::missing(std::size_t, std::size_t) const { throw Failure("csv::Table::missing: not implemented"); }
const std::string& Table::raw(std::size_t, std::size_t) const { throw Failure("csv::Table::raw: not implemented"); }
std::optional<double> Table::number(std::size_t, std::size_t) const {
    throw Failure("csv::Table::number: not implemented");
}
std::optional<std::string> Table::text(std::size_t, std::size_t) const {
    throw Failure("csv::Table::text: not implemented");
}
void Table::sort_by(const std::string&) { throw Failure("csv::Table::sort_by: not implemented"); }
Table Table::from_records(const Records&) { throw Failure("csv::Table::from_records: not implemented"); }
void Table::apply_row_order(const std::vector<std::size_t>&) {
    throw Failure("csv::Table::apply_row_order: not implemented");
}
Table read_table(const std::string&) { throw Failure("csv::read_table: not implemented"); }
Table parse_table(const std::string&) { throw Failure("csv::parse_table: not implemented"); }
bool is_missing_text(const std::string&) { throw Failure("csv::is_missing_text: not implemented"); }

}  // namespace platform::csv
