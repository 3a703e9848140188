// SPDX-License-Identifier: Apache-2.0
#include "support/virtual_screen.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/test_support.hpp"

namespace test_support {

bool on_path(const std::string& program) {
    return run_command("command -v " + program + " >/dev/null", "/").status == 0;
}

VirtualScreen::VirtualScreen() {
    for (int number = 90 + int(getpid() % 50); number < 200; ++number) {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (file_exists(lock)) continue;
        std::string display(1, ':');
        display += std::to_string(number);
        const pid_t pid = fork();
        if (pid == 0) {
            // The server never outlives the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        pid_ = pid;
        number_ = number;
        name_ = display;
        // Ready once a client can connect; a loaded machine may take its time.
        for (int i = 0; i < 1200; ++i) {
            if (run_command("DISPLAY=" + name_ + " xdpyinfo >/dev/null 2>&1", "/").status == 0) return;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {  // lost the race for this number
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid_ > 0) stop();
    }
}

VirtualScreen::~VirtualScreen() { stop(); }

void VirtualScreen::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // A server that could not clean up leaves its lock and socket; they are ours to remove.
    const std::string number = std::to_string(number_);
    std::remove(("/tmp/.X" + number + "-lock").c_str());
    std::remove(("/tmp/.X11-unix/X" + number).c_str());
}

}  // namespace test_support
