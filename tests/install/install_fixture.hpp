// SPDX-License-Identifier: Apache-2.0
#pragma once
// Paths of the build and the tools the packaging tests drive.
#include <string>

namespace install_test {

inline std::string binary_dir() { return WS_BINARY_DIR; }
inline std::string cmake() { return WS_CMAKE; }
inline std::string cpack() { return WS_CPACK; }
inline std::string version() { return WS_VERSION; }
// The package's version: the program's and the Debian revision.
inline std::string package_version() { return WS_PACKAGE_VERSION; }
// Debian's own interpreter: python3-jsonschema is installed for it.
inline std::string python() { return "/usr/bin/python3"; }

// `text` in single quotes for /bin/sh.
inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

}  // namespace install_test
