#include "platform/csv.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/files.hpp"
#include "platform/numfmt.hpp"

namespace platform::csv {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view without_bom(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    return text;
}

// The two readers split fields alike and differ at the edges: the plain reader gives a blank
// line as an empty record and takes an unclosed quote to the end of the text; the table reader
// drops lines of nothing but blanks and refuses an unclosed quote.
enum class Dialect { Plain, Table };

using Record = std::vector<std::string>;

std::vector<Record> split_records(std::string_view text, Dialect dialect) {
    enum class State { StartRecord, StartField, InField, InQuoted, QuoteInQuoted };
    std::vector<Record> records;
    Record fields;
    std::string field;
    State state = State::StartRecord;
    std::size_t line = 1;
    std::size_t quote_line = 1;
    const std::size_t n = text.size();
    std::size_t i = 0;

    auto save_field = [&] {
        fields.push_back(std::move(field));
        field.clear();
    };
    auto end_record = [&] {
        records.push_back(std::move(fields));
        fields.clear();
        fields.reserve(records.front().size());
    };
    // Steps over one line break: CR LF, CR or LF.
    auto skip_line_break = [&] {
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        ++i;
        ++line;
        state = State::StartRecord;
    };

    while (i < n) {
        const char c = text[i];
        switch (state) {
            case State::StartRecord: {
                if (c == '\r' || c == '\n') {
                    if (dialect == Dialect::Plain) end_record();
                    skip_line_break();
                    continue;
                }
                if (dialect == Dialect::Table && (c == ' ' || c == '\t')) {
                    std::size_t j = i;
                    while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
                    if (j == n) {
                        i = n;
                        continue;
                    }
                    if (text[j] == '\r' || text[j] == '\n') {
                        i = j;
                        skip_line_break();
                        continue;
                    }
                }
                state = State::StartField;
                continue;
            }
            case State::StartField:
                if (c == '\r' || c == '\n') {
                    save_field();
                    end_record();
                    skip_line_break();
                } else if (c == '"') {
                    state = State::InQuoted;
                    quote_line = line;
                    ++i;
                } else if (c == ',') {
                    save_field();
                    ++i;
                } else {
                    // The common case, a plain field, is taken in one piece.
                    std::size_t j = i;
                    while (j < n && text[j] != ',' && text[j] != '\r' && text[j] != '\n') ++j;
                    fields.emplace_back(text.data() + i, j - i);
                    i = j;
                    if (i == n) {
                        end_record();
                        state = State::StartRecord;
                    } else if (text[i] == ',') {
                        ++i;
                    } else {
                        end_record();
                        skip_line_break();
                    }
                }
                continue;
            case State::InField: {
                std::size_t j = i;
                while (j < n && text[j] != ',' && text[j] != '\r' && text[j] != '\n') ++j;
                field.append(text.data() + i, j - i);
                i = j;
                if (i == n) continue;
                save_field();
                if (text[i] == ',') {
                    state = State::StartField;
                    ++i;
                } else {
                    end_record();
                    skip_line_break();
                }
                continue;
            }
            case State::InQuoted: {
                std::size_t j = i;
                while (j < n && text[j] != '"') {
                    if (text[j] == '\n' || (text[j] == '\r' && (j + 1 == n || text[j + 1] != '\n'))) ++line;
                    ++j;
                }
                field.append(text.data() + i, j - i);
                i = j;
                if (i < n) {
                    state = State::QuoteInQuoted;
                    ++i;
                }
                continue;
            }
            case State::QuoteInQuoted:
                if (c == '"') {
                    field += '"';
                    state = State::InQuoted;
                    ++i;
                } else if (c == ',') {
                    save_field();
                    state = State::StartField;
                    ++i;
                } else if (c == '\r' || c == '\n') {
                    save_field();
                    end_record();
                    skip_line_break();
                } else {
                    // Text after a closing quote joins the field.
                    field += c;
                    state = State::InField;
                    ++i;
                }
                continue;
        }
    }
    switch (state) {
        case State::StartRecord:
            break;
        case State::InQuoted:
            if (dialect == Dialect::Table)
                throw Failure("CSV格式错误: 第" + std::to_string(quote_line) + "行开始的引号没有闭合");
            [[fallthrough]];
        default:
            save_field();
            end_record();
    }
    return records;
}

std::size_t column_of(const std::vector<std::string>& header, const std::string& name) {
    // A repeated column name means its last column, as when the header is read into a mapping.
    for (std::size_t k = header.size(); k > 0; --k)
        if (header[k - 1] == name) return k - 1;
    return header.size();
}

std::string read_existing(const std::string& path) {
    if (!files::exists(path)) throw FileMissing("文件不存在: " + path);
    return files::read_all(path);
}

// A present cell's number as the table reader understands numbers: a decimal real or an
// infinity; spellings of not-a-number are text.
bool cell_number(const std::string& cell, double& out) {
    return numfmt::parse_real(cell, out) && !std::isnan(out);
}

// A whole number that an integer column can hold (64 bits, signed or not).
bool fits_integer(const std::string& cell) {
    if (!numfmt::looks_integer(cell)) return false;
    std::string_view body(cell);
    while (body.front() == ' ' || body.front() == '\t' || body.front() == '\n' || body.front() == '\r' ||
           body.front() == '\v' || body.front() == '\f')
        body.remove_prefix(1);
    std::size_t digits = body.find_first_not_of("+-0123456789");
    body = body.substr(0, digits);
    if (body.front() == '-') {
        std::int64_t value;
        auto result = std::from_chars(body.data(), body.data() + body.size(), value);
        return result.ec == std::errc() && result.ptr == body.data() + body.size();
    }
    if (body.front() == '+') body.remove_prefix(1);
    std::uint64_t value;
    auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    return result.ec == std::errc() && result.ptr == body.data() + body.size();
}

// Names as the table reader gives them: an empty name becomes "Unnamed: {i}", a repeated one
// gets ".1", ".2", ... appended.
std::vector<std::string> table_columns(std::vector<std::string> names) {
    for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k].empty()) names[k] = "Unnamed: " + std::to_string(k);
    std::unordered_map<std::string, std::size_t> counts;
    for (auto& name : names) {
        std::size_t count = counts[name];
        while (count > 0) {
            counts[name] = count + 1;
            name.append(1, '.').append(std::to_string(count));
            count = counts[name];
        }
        counts[name] = count + 1;
    }
    return names;
}

Table build_table(std::string_view text, const std::string& source) {
    std::vector<Record> records = split_records(without_bom(text), Dialect::Table);
    if (records.empty())
        throw Failure(source.empty() ? "文件中没有可读取的列" : "文件中没有可读取的列: " + source);
    Records plain;
    plain.header = std::move(records.front());
    plain.rows.reserve(records.size() - 1);
    for (std::size_t r = 1; r < records.size(); ++r) plain.rows.push_back(std::move(records[r]));
    return Table::from_records(std::move(plain));
}

}  // namespace

// ---- writing ----

std::string quote_field(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void Writer::row(const std::vector<std::string>& cells) {
    // A lone empty field is quoted, or the row would read back as a blank line.
    if (cells.size() == 1 && cells[0].empty()) {
        body_ += "\"\"";
    } else {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (k > 0) body_ += ',';
            body_ += quote_field(cells[k]);
        }
    }
    body_ += "\r\n";
    ++rows_;
}

std::string Writer::text() const { return std::string(kBom) + body_; }

void Writer::save(const std::string& path) const { files::write_output(path, text()); }

// ---- plain reading ----

const std::string& Records::get(std::size_t row, const std::string& name) const {
    const std::size_t col = column_of(header, name);
    if (col == header.size() || row >= rows.size() || col >= rows[row].size()) throw KeyFailure(name);
    return rows[row][col];
}

bool Records::has_column(const std::string& name) const { return column_of(header, name) != header.size(); }

Records parse_records(const std::string& text) {
    std::vector<Record> records = split_records(without_bom(text), Dialect::Plain);
    Records out;
    if (records.empty()) return out;
    out.header = std::move(records.front());
    for (std::size_t r = 1; r < records.size(); ++r)
        if (!records[r].empty()) out.rows.push_back(std::move(records[r]));
    return out;
}

Records read_records(const std::string& path) { return parse_records(read_existing(path)); }

// ---- typed reading ----

bool is_missing_text(const std::string& cell) {
    static constexpr std::array<std::string_view, 19> kMissing = {
        "",     "#N/A", "#N/A N/A", "#NA",  "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
        "<NA>", "N/A",  "NA",       "NULL", "NaN",     "None",     "n/a",  "nan",  "null"};
    if (cell.empty()) return true;
    // Most cells are numbers: only "1.#IND" and "1.#QNAN" begin with a digit.
    const char first = cell.front();
    if (cell.size() > 8 || (first >= '0' && first <= '9' && (first != '1' || cell.size() < 6))) return false;
    for (std::string_view text : kMissing)
        if (text == cell) return true;
    return false;
}

Table Table::from_records(const Records& records) { return from_records(Records(records)); }

Table Table::from_records(Records&& records) {
    Table table;
    table.columns_ = table_columns(std::move(records.header));
    const std::size_t width = table.columns_.size();
    for (std::size_t k = 0; k < width; ++k) table.index_.emplace(table.columns_[k], k);
    table.cells_ = std::move(records.rows);
    table.row_count_ = table.cells_.size();
    table.missing_.resize(table.row_count_);

    std::vector<unsigned char> numeric(width, 1), integral(width, 1);
    for (std::size_t r = 0; r < table.row_count_; ++r) {
        auto& row = table.cells_[r];
        row.resize(width);  // short rows get missing cells, extra fields are dropped
        auto& missing = table.missing_[r];
        missing.resize(width);
        for (std::size_t k = 0; k < width; ++k) {
            const std::string& cell = row[k];
            missing[k] = is_missing_text(cell);
            if (missing[k]) {
                integral[k] = 0;
            } else if (numeric[k]) {
                if (!numfmt::is_number_text(cell)) {
                    numeric[k] = 0;
                } else if (integral[k]) {
                    integral[k] = fits_integer(cell);
                }
            }
        }
    }
    table.types_.resize(width);
    for (std::size_t k = 0; k < width; ++k) {
        // Columns of a table without rows stay text, like an empty column of any reader.
        if (table.row_count_ == 0 || !numeric[k])
            table.types_[k] = ColumnType::Text;
        else
            table.types_[k] = integral[k] ? ColumnType::Integer : ColumnType::Real;
    }
    return table;
}

bool Table::has(const std::string& name) const { return index_.count(name) != 0; }

std::size_t Table::index(const std::string& name) const {
    auto it = index_.find(name);
    if (it == index_.end()) throw KeyFailure(name);
    return it->second;
}

bool Table::missing(std::size_t row, std::size_t col) const { return missing_.at(row).at(col) != 0; }

const std::string& Table::raw(std::size_t row, std::size_t col) const { return cells_.at(row).at(col); }

std::optional<double> Table::number(std::size_t row, std::size_t col) const {
    if (missing(row, col)) return std::nullopt;
    double value = 0.0;
    if (!cell_number(cells_[row][col], value)) return std::nullopt;
    return value;
}

std::optional<std::string> Table::text(std::size_t row, std::size_t col) const {
    if (missing(row, col)) return std::nullopt;
    return cells_[row][col];
}

void Table::sort_by(const std::string& name) {
    const std::size_t col = index(name);
    std::vector<std::optional<double>> keys(row_count_);
    for (std::size_t r = 0; r < row_count_; ++r) keys[r] = number(r, col);
    std::vector<std::size_t> order(row_count_);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (!keys[b]) return keys[a].has_value();
        return keys[a] && *keys[a] < *keys[b];
    });
    apply_row_order(order);
}

void Table::apply_row_order(const std::vector<std::size_t>& order) {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::vector<unsigned char>> missing;
    cells.reserve(order.size());
    missing.reserve(order.size());
    for (std::size_t r : order) {
        cells.push_back(std::move(cells_[r]));
        missing.push_back(std::move(missing_[r]));
    }
    cells_ = std::move(cells);
    missing_ = std::move(missing);
    row_count_ = order.size();
}

Table parse_table(const std::string& text) { return build_table(text, ""); }

Table read_table(const std::string& path) { return build_table(read_existing(path), path); }

Table read_table_or_fail(const std::string& path, const std::string& prefix) {
    try {
        return read_table(path);
    } catch (const std::exception& error) {
        throw Failure(prefix + error.what());
    }
}

}  // namespace platform::csv
