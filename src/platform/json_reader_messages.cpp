// SPDX-License-Identifier: Apache-2.0
// The JSON reader's messages in the user's words: what it found, what it expected, where.
#include "platform/json_reader_messages.hpp"

#include <cstddef>
#include <string>

namespace platform::json::detail {

namespace {

// The reader's names of what it found or expected, in the user's words.
std::string token_name(const std::string& name) {
    static const std::pair<const char*, const char*> names[] = {
        {"true literal", "true"},
        {"false literal", "false"},
        {"null literal", "null"},
        {"string literal", "文本"},
        {"number literal", "数值"},
        {"end of input", "文本结尾"},
        {"'[', '{', or a literal", "一个值"},
        {"<parse error>", "无法识别的内容"},
        {"unknown token", "无法识别的内容"},
        {"<uninitialized>", "无法识别的内容"},
    };
    for (const auto& [english, chinese] : names)
        if (name == english) return chinese;
    if (name.size() == 3 && name.front() == '\'' && name.back() == '\'') return "“" + name.substr(1, 1) + "”";
    return "无法识别的内容";
}

std::string context_name(const std::string& context) {
    static const std::pair<const char*, const char*> names[] = {
        {"value", "值"},    {"object key", "对象的键"}, {"object separator", "键后的冒号"},
        {"object", "对象"}, {"array", "数组"},
    };
    for (const auto& [english, chinese] : names)
        if (context == english) return chinese;
    return "文档";
}

// What the reader's lexer says went wrong inside a token.
std::string lexer_problem(const std::string& message) {
    static const std::pair<const char*, const char*> problems[] = {
        {"invalid literal", "无法识别的内容（值应为数值、带双引号的文本、true、false 或 null）"},
        {"invalid string: missing closing quote", "文本缺少结尾的双引号"},
        {"invalid string: forbidden character after backslash", "反斜杠后的字符不是有效的转义"},
        {"invalid string: '\\u' must be followed by 4 hex digits", "\\u 后应有 4 位十六进制数字"},
        {"invalid string: surrogate", "\\u 转义的代理对不完整"},
        {"invalid string: ill-formed UTF-8 byte", "无效的UTF-8字节序列"},
        {"invalid string: control character", "文本中的控制字符（如换行、制表符）必须写成转义形式"},
        {"invalid number; expected digit after '-'", "数值无效：“-”后应为数字"},
        {"invalid number; expected digit after '.'", "数值无效：小数点后应为数字"},
        {"invalid number; expected '+', '-', or digit after exponent",
         "数值无效：指数符号后应为“+”、“-”或数字"},
        {"invalid number; expected digit after exponent sign", "数值无效：指数的正负号后应为数字"},
        {"invalid comment", "JSON 不允许注释"},
        {"invalid BOM", "无效的字节顺序标记"},
    };
    for (const auto& [english, chinese] : problems)
        if (message.rfind(english, 0) == 0) return chinese;
    return "无法识别的内容";
}

// The token the reader read last, shown without cutting a character in two: an incomplete
// sequence at its end is completed from the text, which goes on there.
std::string shown_token(std::string token, const std::string& text, std::size_t end) {
    std::size_t cut = token.size();
    while (cut > 0 && (static_cast<unsigned char>(token[cut - 1]) & 0xC0) == 0x80) --cut;
    if (cut > 0 && static_cast<unsigned char>(token[cut - 1]) >= 0xC0) {
        const std::size_t partial = token.size() - (cut - 1);
        const std::size_t start = end >= partial ? end - partial : 0;
        token.erase(cut - 1);
        if (start < text.size()) {
            const std::size_t length = utf8_length(text, start);
            if (length > 0) token += text.substr(start, length);
        }
    }
    // Only the last line of what was read says where it went wrong.
    if (const std::size_t line = token.rfind("<U+000A>");
        line != std::string::npos && line + 8 < token.size())
        token.erase(0, line + 8);
    if (token.size() > 60) token = "…" + token.substr(token.size() - 60);
    std::size_t keep = 0;
    while (keep < token.size() && (static_cast<unsigned char>(token[keep]) & 0xC0) == 0x80) ++keep;
    return token.substr(keep);
}

}  // namespace

std::string reader_detail(const std::string& what, const std::string& text, std::size_t end) {
    std::string detail = what;
    if (const std::size_t syntax = detail.find("syntax error"); syntax != std::string::npos)
        detail.erase(0, syntax);
    std::string context, found, expected;
    const std::string lead = "syntax error while parsing ";
    std::size_t at = 0;
    if (detail.rfind(lead, 0) == 0) {
        const std::size_t dash = detail.find(" - ", lead.size());
        if (dash != std::string::npos) {
            context = detail.substr(lead.size(), dash - lead.size());
            at = dash + 3;
        }
    } else if (detail.rfind("syntax error - ", 0) == 0) {
        at = 15;
    } else {
        return "无法识别的内容";
    }
    const std::string rest = detail.substr(at);
    std::string message;
    if (rest.rfind("unexpected ", 0) == 0) {
        const std::size_t expect = rest.find("; expected ");
        message = "意外的" +
                  token_name(rest.substr(11, expect == std::string::npos ? std::string::npos : expect - 11));
        if (expect != std::string::npos) expected = rest.substr(expect + 11);
    } else {
        const std::size_t read = rest.find("; last read: '");
        message = lexer_problem(rest.substr(0, read));
        if (read != std::string::npos) {
            std::string token = rest.substr(read + 14);
            if (const std::size_t expect = token.rfind("'; expected "); expect != std::string::npos) {
                expected = token.substr(expect + 12);
                token.erase(expect);
            } else if (!token.empty() && token.back() == '\'') {
                token.pop_back();
            }
            if (!token.empty()) message += "，读到: " + shown_token(token, text, end);
        }
    }
    std::string result = context.empty() ? message : "解析" + context_name(context) + "时" + message;
    if (!expected.empty()) result += "；此处应为" + token_name(expected);
    return result;
}

}  // namespace platform::json::detail
