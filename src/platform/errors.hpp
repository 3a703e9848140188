// SPDX-License-Identifier: Apache-2.0
#pragma once
// The error types of the program.
#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// An ordinary error with a Chinese message; what() is the text shown as "{error}".
class Failure : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

// A picture too large to draw: a limit of that one picture, not a fault of the run.
class PictureTooLarge : public Failure {
   public:
    using Failure::Failure;
};

// A missing document key or table column. The shown text is the key in quotes:
// single quotes, or double quotes when the key itself holds a single quote.
class KeyFailure : public Failure {
   public:
    explicit KeyFailure(const std::string& key) : Failure(quote(key)), key_(key) {}
    const std::string& key() const { return key_; }
    static std::string quote(const std::string& key) {
        if (key.find('\'') != std::string::npos && key.find('"') == std::string::npos)
            return "\"" + key + "\"";
        return "'" + key + "'";
    }

   private:
    std::string key_;
};

// The text of an error as the user reads it: a Failure's own message; out of memory, or a fault
// inside the program, said in Chinese without the library's own words (the trace keeps them).
std::string message_of(const std::exception& error);
// What kind of error it is, in Chinese, for the diagnostic trace.
std::string kind_of(const std::exception& error);
// The diagnostic trace of a failure on the error stream: "诊断跟踪 ({where}): {kind}: {message}",
// with the library's own text only for a fault inside the program.
void write_trace(const std::string& where, const std::exception& error);

// A stage's request to end the program with a status. Deliberately not a std::exception,
// so that handlers of ordinary errors never swallow it; only the program entry catches it.
struct ProgramExit {
    int status;
};

}  // namespace platform
