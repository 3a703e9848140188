// SPDX-License-Identifier: Apache-2.0
#pragma once
// Stages run ahead: the steps after the section picture draw in a child process while the
// section picture is drawn here. The child's console output is held until this process has
// printed its own, so the run reads as if the steps had run one after another.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pipeline::ahead {

// Whether running ahead is worth a second process here: more than one core to share, and no
// batch listening for the stages in their order.
bool worthwhile();

class Child {
 public:
    // Forks a child that runs `work`, its console output held in pipes, and hands back the text
    // `work` returns. Nothing when no child can be started; the caller then runs the steps itself.
    static std::optional<Child> start(const std::function<std::string()>& work);

    // Prints the child's console output as it comes, then gives its result. An exit request or
    // an error that ended the child comes out here as it would have in this process.
    std::string finish();
    // Ends the child unheard: what it printed is dropped.
    void cancel();

    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    ~Child();

 private:
    Child() = default;
    void reap(int& status);
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1, result_ = -1;
};

// For the interrupt handler (async-signal-safe): ends the child that runs ahead, if any, and
// waits for it to remove its temporary files.
void end_child() noexcept;

// Fields through one text and back, for the child's result.
std::string pack(const std::vector<std::string>& fields);
std::vector<std::string> unpack(const std::string& text);

// The fonts loaded on a helper thread while the data stage runs; done() before any text is laid
// out, and before a child is started.
class FontWarmup {
 public:
    FontWarmup();
    ~FontWarmup() { done(); }
    void done();
    FontWarmup(const FontWarmup&) = delete;
    FontWarmup& operator=(const FontWarmup&) = delete;

 private:
    std::thread thread_;
};

}  // namespace pipeline::ahead
