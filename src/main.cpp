// SPDX-License-Identifier: Apache-2.0
// The program entry: parses the options, then runs one well, checks a document or runs a batch.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.hpp"
#include "pipeline/init.hpp"
#include "pipeline/pipeline.hpp"
#include "platform/console.hpp"
#include "platform/options.hpp"
#include "platform/resources.hpp"
#include "platform/workers.hpp"

namespace {

int run(int argc, char** argv) {
    namespace options = platform::options;
    const std::string command = argc > 0 && argv[0][0] ? argv[0] : "well_structure";
    options::Options given;
    try {
        given = options::parse(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    } catch (const options::UsageError& error) {
        std::cerr << error.what() << "\n\n" << options::usage(command);
        return 2;
    }
    if (given.help) {
        std::cout << options::usage(command);
        return 0;
    }
    if (given.version) {
        std::cout << options::version_text();
        return 0;
    }
    if (const auto threads = platform::unusable_thread_setting())
        std::cout << "⚠️ 环境变量 WS_THREADS 应为正整数，得到 '" << *threads
                  << "'，按处理器核数运行\n";
    // Quiet: the warnings and failures, the errors that end a run early, and the summary.
    std::optional<platform::console::LineFilter> quiet;
    if (given.quiet) quiet.emplace(std::vector<std::string>{"❌", "⚠️", "错误"});
    if (given.init) return pipeline::init_document(given.document());
    if (given.batch) return batch::run(given, command);
    if (given.check) {
        options::set_current(given);
        return pipeline::check_only(given.document());
    }
    return pipeline::run_single(given, command);
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering keeps the console order when stderr traces or the interrupt message
    // interleave with normal output.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // Large blocks come straight from the system and go back when freed. Left to itself, malloc
    // raises this threshold each time such a block is freed, and the next stage's big buffers
    // then stay in its heaps after use.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Before any thread starts, so that every thread and child inherits it.
    platform::ask_for_short_slices();
    platform::resources::anchor_setting();
    int status = run(argc, argv);
    std::cout.flush();
    return status;
}
