// SPDX-License-Identifier: Apache-2.0
#pragma once
// CSV files: the writer of the common conventions, a plain reader and a typed table reader.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/errors.hpp"

namespace platform::csv {

// Collects rows and writes them as UTF-8 with a byte-order mark, CR LF line ends and
// quoting only for fields holding a comma, a double quote or a line break.
class Writer {
   public:
    void row(const std::vector<std::string>& cells);
    // The rows another writer collected, after these.
    void append(const Writer& rows);
    std::string text() const;  // BOM + all rows
    // Replaces `path` atomically with the collected rows: the file is complete or untouched.
    void save(const std::string& path) const;
    std::size_t rows() const { return rows_; }

   private:
    std::string body_;
    std::size_t rows_ = 0;
};

// One field with the minimal quoting.
std::string quote_field(const std::string& field);

// The file does not exist.
class FileMissing : public Failure {
   public:
    using Failure::Failure;
};

// Plain reading: every cell as text. The first row is the header; blank lines are skipped;
// a leading byte-order mark is skipped.
struct Records {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    // Cell of `row` under column `name`: throws KeyFailure(name) when the header lacks the
    // column or the row is too short.
    const std::string& get(std::size_t row, const std::string& name) const;
    bool has_column(const std::string& name) const;
};
Records read_records(const std::string& path);      // throws FileMissing, Failure
Records parse_records(const std::string& text);

// Typed table reading. A cell is missing when it is empty or one of the customary
// missing-value texts ("", "#N/A", "NA", "NULL", "NaN", "None", "nan", "null", ...).
// A column whose present cells all parse as numbers is numeric: integer only when every cell
// is present and a whole number written without point or exponent; else real. Any other
// column is text.
enum class ColumnType { Integer, Real, Text };

// Memory for a large table's store, taken from the system directly above a size: freeing
// blocks this large through malloc would raise its threshold for mapping and keep later large
// buffers (the pictures' bands) in its heap after they are freed.
void* map_store(std::size_t bytes);
void unmap_store(void* block, std::size_t bytes);
template <class T>
struct StoreAllocator {
    using value_type = T;
    static constexpr std::size_t kMapped = std::size_t{1} << 20;
    StoreAllocator() = default;
    template <class U>
    StoreAllocator(const StoreAllocator<U>&) {}
    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        return static_cast<T*>(bytes < kMapped ? ::operator new(bytes) : map_store(bytes));
    }
    void deallocate(T* block, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMapped)
            ::operator delete(block);
        else
            unmap_store(block, bytes);
    }
    template <class U>
    bool operator==(const StoreAllocator<U>&) const {
        return true;
    }
};

class Table {
   public:
    std::size_t rows() const { return row_count_; }
    const std::vector<std::string>& columns() const { return columns_; }
    bool has(const std::string& name) const;
    std::size_t index(const std::string& name) const;  // throws KeyFailure(name)
    ColumnType type(std::size_t col) const { return types_[col]; }

    bool missing(std::size_t row, std::size_t col) const { return missing_[cell(row, col)] != 0; }
    // The raw cell text (as in the file).
    std::string raw(std::size_t row, std::size_t col) const;
    // The numeric value of a present cell that parses as a number (in any column type);
    // nullopt for a missing or non-numeric cell.
    std::optional<double> number(std::size_t row, std::size_t col) const {
        const double value = values_[cell(row, col)];
        if (std::isnan(value)) return std::nullopt;
        return value;
    }
    // The cell as text, nullopt when missing.
    std::optional<std::string> text(std::size_t row, std::size_t col) const;

    // Convenience by column name (throw KeyFailure for an unknown column).
    std::optional<double> number(std::size_t row, const std::string& name) const {
        return number(row, index(name));
    }
    std::optional<std::string> text(std::size_t row, const std::string& name) const {
        return text(row, index(name));
    }
    bool missing(std::size_t row, const std::string& name) const { return missing(row, index(name)); }

    // Keeps only the rows for which keep(row) is true, in order.
    template <class Pred>
    void filter_rows(Pred keep);
    // Stable sort of the rows by the numeric value of a column; missing values last.
    void sort_by(const std::string& name);

    // Changing cells after reading, as if the file had held the new text: a number written in
    // its shortest form, or an empty cell. The column's type follows.
    void set_number(std::size_t row, std::size_t col, double value);
    void clear(std::size_t row, std::size_t col);

    // Building (used by the readers).
    static Table from_records(const Records& records);
    static Table from_records(Records&& records);

   private:
    friend class TableBuilder;
    std::vector<std::string> columns_;
    std::vector<ColumnType> types_;
    std::size_t row_count_ = 0;
    std::unordered_map<std::string, std::size_t> index_;  // column name -> position
    // The cells are kept in file order, row-major, parsed once: a large table is held as
    // numbers and one text, not as a string per cell. Sorting and filtering only reorder rows_.
    std::vector<std::uint32_t> rows_;       // table row -> row of the file
    std::vector<double, StoreAllocator<double>> values_;  // NaN: missing or not a number
    std::vector<unsigned char, StoreAllocator<unsigned char>> missing_;  // 1: a missing-value text
    // Every cell's text, one after the other, and the end of each in it.
    std::basic_string<char, std::char_traits<char>, StoreAllocator<char>> texts_;
    std::vector<std::uint32_t, StoreAllocator<std::uint32_t>> text_ends_;
    std::unordered_map<std::size_t, std::string> changed_texts_;  // cells changed after reading
    std::size_t cell(std::size_t row, std::size_t col) const {  // throws std::out_of_range
        if (row >= row_count_ || col >= columns_.size()) out_of_range();
        return std::size_t{rows_[row]} * columns_.size() + col;
    }
    [[noreturn]] static void out_of_range();
    std::string_view cell_text(std::size_t cell) const;
    void retype(std::size_t col);
    void apply_row_order(const std::vector<std::size_t>& order);
};

// Reads a table. A missing file throws FileMissing; a file holding nothing at all (not even
// a header) throws Failure; a header alone gives a table without rows.
Table read_table(const std::string& path);
// read_table with any failure raised again as Failure(prefix + its message).
Table read_table_or_fail(const std::string& path, const std::string& prefix);
Table parse_table(const std::string& text);

bool is_missing_text(std::string_view cell);

template <class Pred>
void Table::filter_rows(Pred keep) {
    std::vector<std::size_t> order;
    for (std::size_t r = 0; r < row_count_; ++r)
        if (keep(r)) order.push_back(r);
    apply_row_order(order);
}

}  // namespace platform::csv
