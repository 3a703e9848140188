// SPDX-License-Identifier: Apache-2.0
#pragma once
// The document: loading keeps key order and the integer/real distinction; saving writes the
// documented form. Backed by nlohmann::ordered_json.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/errors.hpp"

namespace platform::json {

using Json = nlohmann::ordered_json;

// The file does not exist (or is not a regular readable file).
class FileMissing : public Failure {
 public:
    using Failure::Failure;
};
// The text is not a JSON document (syntax error, byte-order mark, invalid UTF-8, too deep).
class ParseError : public Failure {
 public:
    using Failure::Failure;
};

// Parses UTF-8 JSON text. A leading byte-order mark is rejected. Throws ParseError.
Json parse(std::string text);

// The largest document read.
constexpr std::uintmax_t kDocumentLimit = 64u * 1024 * 1024;

// Reads and parses a file. Throws FileMissing when there is no such file, Failure when it
// cannot be read, is not a regular file or is larger than kDocumentLimit, ParseError when it
// is not JSON. The document kept by load_shared or load_into is given again while the file is
// unchanged on disk; load itself keeps nothing.
Json load(const std::string& path);
// The same without a copy, for readers that only look.
std::shared_ptr<const Json> load_shared(const std::string& path);
// Reads and parses a file into `target` and keeps that as the loaded document, so that readers
// of the unchanged file share it instead of holding a copy of their own. Whoever changes
// `target` afterwards calls forget_loaded() first.
void load_into(const std::string& path, const std::shared_ptr<Json>& target);
// Drops the kept document (between stages, so that its memory does not stay).
void forget_loaded();

// Unicode noncharacters (U+FFFE, U+FFFF, U+FDD0 to U+FDEF and the last two code points of every
// plane) are no text a writer of pictures or PDF accepts: parse replaces each, in keys and
// texts, by U+FFFD. The count of the last parse of this thread.
std::size_t replaced_noncharacters();

// The written-back form: two-space indentation, ": ", non-ASCII unescaped, standard
// escapes, "{}" and "[]" for empty containers, reals in shortest form, no final line break.
std::string dump(const Json& value);

// Text form of a value in messages and the report: text unchanged, integer digits, real in
// shortest form, "True", "False", "None"; arrays and objects in the conventional
// "[1, 'a']" / "{'k': 1}" rendering.
std::string text_form(const Json& value);

// Truth value of a switch: true, a non-zero number, a non-empty text, array or object are on.
bool truthy(const Json& value);

// Member of an object, or nullptr when `object` is not an object or lacks the key.
const Json* find(const Json& object, const std::string& key);

// Type name used in error messages ("文本", "整数", ...).
std::string kind_name(const Json& value);

// The error for a value of the wrong kind: "{what} 应为{expected}，实际为{kind}", with a blank
// only after a key name.
Failure wrong_kind(const std::string& what, const std::string& expected, const Json& found);

}  // namespace platform::json
