// SPDX-License-Identifier: Apache-2.0
#pragma once
// A private X server for the tests that open windows.
#include <sys/types.h>

#include <string>

namespace test_support {

// An X server on a free display number, 1280 x 1024, killed with the object. It never resets
// when its last client leaves (a server that does turns away whoever connects meanwhile).
class VirtualScreen {
 public:
    VirtualScreen();
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    bool ready() const { return pid_ > 0; }
    const std::string& name() const { return name_; }  // ":N"
    int number() const { return number_; }

 private:
    void stop();
    pid_t pid_ = -1;
    int number_ = -1;
    std::string name_;
};

// Whether a program is on the PATH.
bool on_path(const std::string& program);

}  // namespace test_support
