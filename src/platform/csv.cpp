// SPDX-License-Identifier: Apache-2.0
#include "platform/csv.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>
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

// Splits the text into fields, handing each to sink.field(text) and each record's end to
// sink.end_record().
template <class Sink>
void split_records(std::string_view text, Dialect dialect, Sink& sink) {
    enum class State { StartRecord, StartField, InField, InQuoted, QuoteInQuoted };
    std::string field;
    State state = State::StartRecord;
    std::size_t line = 1;
    std::size_t quote_line = 1;
    const std::size_t n = text.size();
    std::size_t i = 0;

    auto save_field = [&] {
        sink.field(std::string_view(field));
        field.clear();
    };
    auto end_record = [&] { sink.end_record(); };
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
                    sink.field(std::string_view(text.data() + i, j - i));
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
}

// The plain reader's records, every cell a string.
struct RecordSink {
    std::vector<Record> records;
    Record fields;
    void field(std::string_view text) { fields.emplace_back(text); }
    void end_record() {
        records.push_back(std::move(fields));
        fields.clear();
        fields.reserve(records.front().size());
    }
};

std::vector<Record> split_records(std::string_view text, Dialect dialect) {
    RecordSink sink;
    split_records(text, dialect, sink);
    return std::move(sink.records);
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
bool cell_number(std::string_view cell, double& out) {
    return numfmt::parse_real(cell, out) && !std::isnan(out);
}

// A whole number that an integer column can hold (64 bits, signed or not).
bool fits_integer(std::string_view cell) {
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

Table build_table(std::string_view text, const std::string& source);

}  // namespace

// Fills a table straight from the split fields: the first record names the columns, every
// later one is a row, shortened or padded with missing cells to the header's width.
class TableBuilder {
 public:
    explicit TableBuilder(std::size_t expected_cells) : expected_cells_(expected_cells) {}

    void field(std::string_view cell) {
        if (!header_done_) {
            header_.emplace_back(cell);
        } else if (k_ < width_) {
            add(cell);
        }
        ++k_;
    }
    void end_record() {
        if (!header_done_) {
            header_done_ = true;
            width_ = header_.size();
            numeric_.assign(width_, 1);
            integral_.assign(width_, 1);
            const std::size_t cells = std::max(expected_cells_, width_);
            table_.values_.reserve(cells);
            table_.missing_.reserve(cells);
            table_.text_ends_.reserve(cells);
        } else {
            for (; k_ < width_; ++k_) add("");
            ++rows_;
        }
        k_ = 0;
    }
    bool empty() const { return !header_done_; }
    void reserve_text(std::size_t bytes) { table_.texts_.reserve(bytes); }

    Table finish() && {
        Table& table = table_;
        table.columns_ = table_columns(std::move(header_));
        for (std::size_t k = 0; k < width_; ++k) table.index_.emplace(table.columns_[k], k);
        table.row_count_ = rows_;
        table.rows_.resize(rows_);
        for (std::size_t r = 0; r < rows_; ++r) table.rows_[r] = static_cast<std::uint32_t>(r);
        table.types_.resize(width_);
        for (std::size_t k = 0; k < width_; ++k) {
            // Columns of a table without rows stay text, like an empty column of any reader.
            if (rows_ == 0 || !numeric_[k])
                table.types_[k] = ColumnType::Text;
            else
                table.types_[k] = integral_[k] ? ColumnType::Integer : ColumnType::Real;
        }
        // The store was sized from a guess: trimmed only where the guess was far off, as a
        // trim copies it.
        auto trim = [](auto& store) {
            if (store.capacity() - store.size() > store.size() / 8) store.shrink_to_fit();
        };
        trim(table.values_);
        trim(table.missing_);
        trim(table.text_ends_);
        trim(table.texts_);
        return std::move(table);
    }

 private:
    void add(std::string_view cell) {
        const bool missing = is_missing_text(cell);
        double value = std::numeric_limits<double>::quiet_NaN();
        if (missing) {
            integral_[k_] = 0;
        } else if (cell_number(cell, value)) {
            if (numeric_[k_] && integral_[k_]) integral_[k_] = fits_integer(cell);
        } else {
            value = std::numeric_limits<double>::quiet_NaN();
            numeric_[k_] = 0;
        }
        if (table_.texts_.size() + cell.size() > std::numeric_limits<std::uint32_t>::max())
            throw Failure("CSV文件过大，无法读取");
        table_.values_.push_back(value);
        table_.missing_.push_back(missing ? 1 : 0);
        table_.texts_.append(cell);
        table_.text_ends_.push_back(static_cast<std::uint32_t>(table_.texts_.size()));
    }

    std::size_t expected_cells_;
    Table table_;
    std::vector<std::string> header_;
    bool header_done_ = false;
    std::size_t width_ = 0, k_ = 0, rows_ = 0;
    std::vector<unsigned char> numeric_, integral_;
};

namespace {

Table build_table(std::string_view text, const std::string& source) {
    text = without_bom(text);
    // Rows are about as many as line ends; a good guess spares the store's regrowth.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t first_end = std::min(text.find('\n'), text.size());
    const auto columns =
        static_cast<std::size_t>(std::count(text.begin(), text.begin() + first_end, ',')) + 1;
    TableBuilder builder(lines * columns);
    builder.reserve_text(text.size());
    split_records(text, Dialect::Table, builder);
    if (builder.empty())
        throw Failure(source.empty() ? "文件中没有可读取的列" : "文件中没有可读取的列: " + source);
    return std::move(builder).finish();
}

}  // namespace

// ---- writing ----

namespace {
// The field at the end of `out`, quoted where it must be.
void append_field(std::string& out, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}
}  // namespace

std::string quote_field(const std::string& field) {
    std::string out;
    append_field(out, field);
    return out;
}

void Writer::row(const std::vector<std::string>& cells) {
    // A lone empty field is quoted, or the row would read back as a blank line.
    if (cells.size() == 1 && cells[0].empty()) {
        body_ += "\"\"";
    } else {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (k > 0) body_ += ',';
            append_field(body_, cells[k]);
        }
    }
    body_ += "\r\n";
    ++rows_;
}

void Writer::append(const Writer& rows) {
    body_ += rows.body_;
    rows_ += rows.rows_;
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

bool is_missing_text(std::string_view cell) {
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

Table Table::from_records(const Records& records) {
    TableBuilder builder(records.rows.size() * records.header.size());
    for (const std::string& name : records.header) builder.field(name);
    builder.end_record();
    for (const Record& row : records.rows) {
        for (const std::string& cell : row) builder.field(cell);
        builder.end_record();
    }
    return std::move(builder).finish();
}

Table Table::from_records(Records&& records) { return from_records(static_cast<const Records&>(records)); }

void* map_store(std::size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

void unmap_store(void* block, std::size_t bytes) { munmap(block, bytes); }

bool Table::has(const std::string& name) const { return index_.count(name) != 0; }

std::size_t Table::index(const std::string& name) const {
    auto it = index_.find(name);
    if (it == index_.end()) throw KeyFailure(name);
    return it->second;
}

void Table::out_of_range() { throw std::out_of_range("csv::Table: 单元格越界"); }

std::string_view Table::cell_text(std::size_t cell) const {
    if (!changed_texts_.empty())
        if (auto it = changed_texts_.find(cell); it != changed_texts_.end()) return it->second;
    const std::size_t begin = cell == 0 ? 0 : text_ends_[cell - 1];
    return std::string_view(texts_).substr(begin, text_ends_[cell] - begin);
}

std::string Table::raw(std::size_t row, std::size_t col) const {
    return std::string(cell_text(cell(row, col)));
}

std::optional<std::string> Table::text(std::size_t row, std::size_t col) const {
    const std::size_t at = cell(row, col);
    if (missing_[at]) return std::nullopt;
    return std::string(cell_text(at));
}

void Table::set_number(std::size_t row, std::size_t col, double value) {
    const std::size_t at = cell(row, col);
    std::string text = numfmt::shortest(value);
    double read_back = std::numeric_limits<double>::quiet_NaN();
    missing_[at] = is_missing_text(text);
    values_[at] =
        !missing_[at] && cell_number(text, read_back) ? read_back : std::numeric_limits<double>::quiet_NaN();
    changed_texts_[at] = std::move(text);
    retype(col);
}

void Table::clear(std::size_t row, std::size_t col) {
    const std::size_t at = cell(row, col);
    missing_[at] = 1;
    values_[at] = std::numeric_limits<double>::quiet_NaN();
    changed_texts_[at] = std::string();
    retype(col);
}

void Table::retype(std::size_t col) {
    bool numeric = true, integral = true;
    for (std::size_t r = 0; r < row_count_ && numeric; ++r) {
        const std::size_t at = cell(r, col);
        if (missing_[at])
            integral = false;
        else if (std::isnan(values_[at]))
            numeric = false;
        else if (integral)
            integral = fits_integer(cell_text(at));
    }
    if (row_count_ == 0 || !numeric)
        types_[col] = ColumnType::Text;
    else
        types_[col] = integral ? ColumnType::Integer : ColumnType::Real;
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
    std::vector<std::uint32_t> rows;
    rows.reserve(order.size());
    for (std::size_t r : order) rows.push_back(rows_[r]);
    rows_ = std::move(rows);
    row_count_ = order.size();
}

Table parse_table(const std::string& text) { return build_table(text, ""); }

Table read_table(const std::string& path) { return build_table(read_existing(path), path); }

Table read_table_or_fail(const std::string& path, const std::string& prefix) {
    try {
        return read_table(path);
    } catch (const std::exception& error) {
        throw Failure(prefix + message_of(error));
    }
}

}  // namespace platform::csv
