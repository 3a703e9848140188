// SPDX-License-Identifier: Apache-2.0
#include "platform/json.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/files.hpp"
#include "platform/json_reader_messages.hpp"
#include "platform/numfmt.hpp"

namespace platform::json {

namespace detail {

std::size_t utf8_length(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

}  // namespace detail

using detail::reader_detail;
using detail::utf8_length;

namespace {

constexpr int kMaxDepth = 512;

// Line and column of a byte offset, both counted in characters from 1.
std::string position_text(const std::string& text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "第" + std::to_string(line) + "行第" + std::to_string(column) + "列";
}

[[noreturn]] void fail_at(const std::string& text, std::size_t offset, const std::string& detail) {
    throw ParseError("JSON解析错误: " + position_text(text, offset) + ": " + detail);
}

bool ends_token(const std::string& text, std::size_t i) {
    if (i >= text.size()) return true;
    const char c = text[i];
    return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
             c == '.' || c == '+' || c == '-');
}

bool starts_value(const std::string& text, std::size_t i) {
    while (i > 0) {
        const char c = text[--i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        return c == '[' || c == ',' || c == ':';
    }
    return true;
}

bool is_json_number(const std::string& text, std::size_t begin, std::size_t end) {
    std::size_t i = begin;
    const auto digit = [&](std::size_t k) { return k < end && text[k] >= '0' && text[k] <= '9'; };
    if (i < end && text[i] == '-') ++i;
    if (!digit(i)) return false;
    if (text[i] == '0')
        ++i;
    else
        while (digit(i)) ++i;
    if (i < end && text[i] == '.') {
        if (!digit(++i)) return false;
        while (digit(i)) ++i;
    }
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    return i == end;
}

// A value the parser cannot produce itself, put in place of the n-th number of the document.
struct Patch {
    std::size_t number;
    double value;
};

// Replaces a token by a zero of the same length, so positions in error messages stay right.
void blank_token(std::string& text, std::size_t begin, std::size_t end) {
    text[begin] = '0';
    for (std::size_t k = begin + 1; k < end; ++k) text[k] = ' ';
}

// Checks encoding and depth before the parser sees the text. The literals NaN, Infinity and
// -Infinity (which the writer writes) and numbers too large for a double (read as infinite)
// are accepted: they are blanked here and their values patched in while parsing.
std::vector<Patch> prepare(std::string& text) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Patch> patches;
    std::size_t numbers = 0;
    int depth = 0;
    bool in_string = false;
    std::size_t string_start = 0;
    // The keys of every open object (none for a list): a key written twice in one object is
    // refused, since which of the two values counts would be a guess.
    std::vector<std::optional<std::unordered_set<std::string_view>>> open;
    auto note_key = [&](std::size_t start, std::size_t end) {
        std::size_t next = end + 1;
        while (next < text.size() &&
               (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
            ++next;
        if (next >= text.size() || text[next] != ':' || open.empty() || !open.back()) return;
        const std::string_view key(text.data() + start + 1, end - start - 1);
        if (open.back()->insert(key).second) return;
        // A long key is shown cut at a character boundary.
        std::size_t cut = std::min<std::size_t>(key.size(), 60);
        while (cut > 0 && cut < key.size() && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
        const std::string shown(key.substr(0, cut));
        fail_at(text, start,
                "同一个对象中的键 \"" + shown + (cut < key.size() ? "…" : "") + "\" 出现了不止一次");
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_length(text, i);
        if (length == 0) fail_at(text, i, "无效的UTF-8字节序列");
        const char c = text[i];
        if (in_string) {
            if (c == '\\' && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0x80) {
                i += 2;
                continue;
            }
            if (c == '"') {
                in_string = false;
                note_key(string_start, i);
            }
        } else if (c == '"') {
            in_string = true;
            string_start = i;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) fail_at(text, i, "嵌套层数超过" + std::to_string(kMaxDepth) + "层");
            open.emplace_back();
            if (c == '{') open.back().emplace();
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
            if (!open.empty()) open.pop_back();
        } else if (c == 'N' && text.compare(i, 3, "NaN") == 0 && ends_token(text, i + 3) &&
                   starts_value(text, i)) {
            blank_token(text, i, i + 3);
            patches.push_back({numbers++, std::numeric_limits<double>::quiet_NaN()});
            i += 3;
            continue;
        } else if ((c == 'I' || c == '-') && starts_value(text, i)) {
            const std::size_t word = c == '-' ? i + 1 : i;
            if (text.compare(word, 8, "Infinity") == 0 && ends_token(text, word + 8)) {
                blank_token(text, i, word + 8);
                patches.push_back({numbers++, c == '-' ? -inf : inf});
                i = word + 8;
                continue;
            }
        }
        if (!in_string && (c == '-' || (c >= '0' && c <= '9'))) {
            const std::size_t begin = i;
            ++i;
            while (i < text.size() && !ends_token(text, i)) ++i;
            const std::string_view token(text.data() + begin, i - begin);
            if ((token.find_first_of("eE") != std::string_view::npos || token.size() > 300) &&
                is_json_number(text, begin, i)) {
                double value = 0.0;
                if (numfmt::parse_real(std::string(token), value) && std::isinf(value)) {
                    blank_token(text, begin, i);
                    patches.push_back({numbers, value});
                }
            }
            ++numbers;
            continue;
        }
        i += length;
    }
    return patches;
}

void append_escaped_json(std::string& out, const std::string& text) {
    static const char* const hex = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string real_json(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return numfmt::shortest(value);
}

void dump_into(std::string& out, const Json& value, int level) {
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                out += first ? "\n" : ",\n";
                first = false;
                out.append(static_cast<std::size_t>(2 * (level + 1)), ' ');
                append_escaped_json(out, key);
                out += ": ";
                dump_into(out, member, level + 1);
            }
            out += '\n';
            out.append(static_cast<std::size_t>(2 * level), ' ');
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                out += first ? "\n" : ",\n";
                first = false;
                out.append(static_cast<std::size_t>(2 * (level + 1)), ' ');
                dump_into(out, element, level + 1);
            }
            out += '\n';
            out.append(static_cast<std::size_t>(2 * level), ' ');
            out += ']';
            return;
        }
        case Json::value_t::string:
            append_escaped_json(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            out += real_json(value.get<double>());
            return;
        case Json::value_t::null:
            out += "null";
            return;
        default:
            throw Failure("无法写出的JSON值类型: " + kind_name(value));
    }
}

// Code points that the conventional text form shows as escapes rather than as themselves:
// controls, separators other than the plain space, format characters, private use and
// non-characters.
bool printable(std::uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0)) return false;
    if (cp < 0x7F) return true;
    if (cp == 0xAD || cp == 0x061C || cp == 0x06DD || cp == 0x070F || cp == 0x08E2 || cp == 0x1680 ||
        cp == 0x180E || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF)
        return false;
    if ((cp >= 0x0600 && cp <= 0x0605) || (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
        (cp >= 0x2060 && cp <= 0x206F) || (cp >= 0xD800 && cp <= 0xF8FF) || (cp >= 0xFDD0 && cp <= 0xFDEF) ||
        (cp >= 0xFFF0 && cp <= 0xFFFB) || cp == 0x110BD || cp == 0x110CD ||
        (cp >= 0x1BCA0 && cp <= 0x1BCA3) || (cp >= 0x1D173 && cp <= 0x1D17A) || cp == 0xE0001 ||
        (cp >= 0xE0020 && cp <= 0xE007F) || cp >= 0xF0000)
        return false;
    return (cp & 0xFFFE) != 0xFFFE;
}

void append_hex(std::string& out, std::uint32_t value, int digits) {
    static const char* const hex = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

std::string text_repr(const std::string& text) {
    const bool has_single = text.find('\'') != std::string::npos;
    const bool has_double = text.find('"') != std::string::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string out(1, quote);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_length(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        if (length == 0) {
            out += "\\x";
            append_hex(out, lead, 2);
            ++i;
            continue;
        }
        std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (cp == static_cast<unsigned char>(quote) || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (printable(cp)) {
            out.append(text, i, length);
        } else if (cp < 0x100) {
            out += "\\x";
            append_hex(out, cp, 2);
        } else if (cp < 0x10000) {
            out += "\\u";
            append_hex(out, cp, 4);
        } else {
            out += "\\U";
            append_hex(out, cp, 8);
        }
        i += length;
    }
    out += quote;
    return out;
}

std::string repr(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return text_repr(value.get_ref<const std::string&>());
        case Json::value_t::array: {
            std::string out = "[";
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ", ";
                first = false;
                out += repr(element);
            }
            return out + "]";
        }
        case Json::value_t::object: {
            std::string out = "{";
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ", ";
                first = false;
                out += text_repr(key);
                out += ": ";
                out += repr(member);
            }
            return out + "}";
        }
        default:
            return text_form(value);
    }
}

thread_local std::size_t last_replaced = 0;

// The code point at `i` of valid UTF-8 text, and its length.
char32_t code_point(const std::string& text, std::size_t i, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return length = 1, lead;
    if (lead < 0xE0) return length = 2, char32_t(lead & 0x1F) << 6 | (byte(i + 1) & 0x3F);
    if (lead < 0xF0)
        return length = 3,
               char32_t(lead & 0x0F) << 12 | char32_t(byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F);
    return length = 4, char32_t(lead & 0x07) << 18 | char32_t(byte(i + 1) & 0x3F) << 12 |
                           char32_t(byte(i + 2) & 0x3F) << 6 | (byte(i + 3) & 0x3F);
}

bool noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Replaces the noncharacters of one text; the count of replacements.
std::size_t replace_noncharacters(std::string& text) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0xEF) continue;
        std::size_t length = 1;
        const char32_t c = code_point(text, i, length);
        if (noncharacter(c)) {
            text.replace(i, length, "\xEF\xBF\xBD");
            ++found;
            length = 3;
        }
        i += length - 1;
    }
    return found;
}

std::size_t replace_noncharacters(Json& value) {
    std::size_t found = 0;
    if (value.is_string()) return replace_noncharacters(value.get_ref<std::string&>());
    if (value.is_array()) {
        for (Json& item : value) found += replace_noncharacters(item);
    } else if (value.is_object()) {
        bool keys_changed = false;
        for (auto& [key, item] : value.items()) {
            found += replace_noncharacters(item);
            std::string copy = key;
            keys_changed = keys_changed || replace_noncharacters(copy) > 0;
        }
        if (keys_changed) {
            Json renamed = Json::object();
            for (auto& [key, item] : value.items()) {
                std::string name = key;
                found += replace_noncharacters(name);
                renamed[name] = std::move(item);
            }
            value = std::move(renamed);
        }
    }
    return found;
}

Json parsed(std::string& prepared, const std::vector<Patch>& patches) {
    if (patches.empty()) return Json::parse(prepared);
    std::size_t number = 0;
    std::size_t next = 0;
    auto apply_patches = [&](int, Json::parse_event_t event, Json& value) {
        if (event == Json::parse_event_t::value && value.is_number()) {
            if (next < patches.size() && patches[next].number == number) value = patches[next++].value;
            ++number;
        }
        return true;
    };
    return Json::parse(prepared, apply_patches);
}

}  // namespace

std::size_t replaced_noncharacters() { return last_replaced; }

Json parse(std::string text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        throw ParseError("JSON解析错误: 文本以UTF-8字节顺序标记(BOM)开头，请保存为不带BOM的UTF-8");
    // Prepared in place: a large document is not held twice while it is parsed.
    std::string& prepared = text;
    const std::vector<Patch> patches = prepare(prepared);
    last_replaced = 0;
    try {
        Json value = parsed(prepared, patches);
        last_replaced = replace_noncharacters(value);
        return value;
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte is the 1-based position of the last byte read.
        const std::size_t end = std::min<std::size_t>(e.byte, prepared.size());
        std::size_t at = end > 0 ? end - 1 : 0;
        while (at > 0 && at < prepared.size() && (static_cast<unsigned char>(prepared[at]) & 0xC0) == 0x80)
            --at;
        fail_at(prepared, at, reader_detail(e.what(), prepared, end));
    } catch (const nlohmann::json::exception&) {
        throw ParseError("JSON解析错误: 数值超出范围或内容无法读取");
    }
}

namespace {
// The last document read, so that the readers of one stage parse it once; a file replaced or
// changed since (other inode, size or times) is read again.
struct Cached {
    std::string path;
    struct stat info {};
    std::shared_ptr<const Json> value;
};
Cached& cached() {
    static Cached entry;
    return entry;
}
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}
}  // namespace

namespace {
struct stat file_info(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw FileMissing("文件不存在: " + path);
        throw Failure("无法读取文件 " + path + ": " + files::errno_text(errno));
    }
    return info;
}
}  // namespace

std::shared_ptr<const Json> load_shared(const std::string& path) {
    const struct stat info = file_info(path);
    Cached& entry = cached();
    if (entry.value && entry.path == path && same_file(entry.info, info)) return entry.value;
    entry.value.reset();
    auto value = std::make_shared<const Json>(parse(files::read_all(path, kDocumentLimit)));
    entry.path = path;
    entry.info = info;
    entry.value = value;
    return value;
}

void load_into(const std::string& path, const std::shared_ptr<Json>& target) {
    const struct stat info = file_info(path);
    Cached& entry = cached();
    entry.value.reset();
    *target = parse(files::read_all(path, kDocumentLimit));
    entry.path = path;
    entry.info = info;
    entry.value = target;
}

Json load(const std::string& path) {
    // A reader that wants its own copy: the kept document is copied only when it is already
    // there, else the file is parsed straight into the copy, so a large document is not held twice.
    const struct stat info = file_info(path);
    const Cached& entry = cached();
    if (entry.value && entry.path == path && same_file(entry.info, info)) return *entry.value;
    return parse(files::read_all(path, kDocumentLimit));
}

void forget_loaded() { cached().value.reset(); }

std::string dump(const Json& value) {
    std::string out;
    dump_into(out, value, 0);
    return out;
}

std::string text_form(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case Json::value_t::null:
            return "None";
        case Json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return numfmt::shortest(value.get<double>());
        case Json::value_t::array:
        case Json::value_t::object:
            return repr(value);
        default:
            return kind_name(value);
    }
}

bool truthy(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;
        case Json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !value.empty();
        case Json::value_t::binary:
            return !value.get_binary().empty();
        default:
            return false;
    }
}

const Json* find(const Json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

Failure wrong_kind(const std::string& what, const std::string& expected, const Json& found) {
    const bool after_key = !what.empty() && static_cast<unsigned char>(what.back()) < 0x80;
    return Failure(what + (after_key ? " 应为" : "应为") + expected + "，实际为" + kind_name(found));
}

std::string kind_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return "文本";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "整数";
        case Json::value_t::number_float:
            return "实数";
        case Json::value_t::boolean:
            return "布尔值";
        case Json::value_t::null:
            return "空值";
        case Json::value_t::array:
            return "列表";
        case Json::value_t::object:
            return "字典";
        case Json::value_t::binary:
            return "二进制数据";
        default:
            return "未知类型";
    }
}

}  // namespace platform::json
