// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command line: options before the document, the usage text, usage errors.
//
// Arguments that begin with "-" are options; the first other argument is the document and
// further ones are ignored (in batch mode every other argument is a path). "--" ends the
// options. Without options a run behaves as it always has.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::options {

struct Options {
    bool help = false;
    bool version = false;
    bool no_window = false;
    bool check = false;
    bool annotate = false;  // depths and a title block on the plot
    bool quiet = false;  // only the lines marked as warnings or failures, and the summary
    bool init = false;   // write a starting document at the document path
    // Picture formats to write, each of "png", "svg", "pdf", in the order given, no repeats.
    std::vector<std::string> formats{"png"};
    // Folder for every output; the current folder when absent.
    std::optional<std::string> output_dir;
    // The printed page the vector pictures are fitted onto; their own size when absent.
    struct Page {
        std::string text;  // as given, for the batch's children
        double width_mm = 0, height_mm = 0;
    };
    std::optional<Page> page;
    // A survey file that replaces the document's survey (absolute path).
    std::optional<std::string> survey_file;

    bool batch = false;
    bool recursive = false;
    std::optional<int> jobs;       // wells at once; the number of cores when absent
    double timeout_seconds = 120;  // per well

    std::vector<std::string> positional;  // the arguments that are not options, in order

    // The document of a single run: the first positional argument, else "well_data.json".
    std::string document() const;
    bool writes(const std::string& format) const;
};

// A bad command line: the message is the one error line naming what is wrong.
class UsageError : public std::runtime_error {
 public:
    using std::runtime_error::runtime_error;
};

// `args` are the arguments after the program name. Throws UsageError.
Options parse(const std::vector<std::string>& args);

// The usage text (Chinese), every option and the exit statuses; `command` starts the program.
std::string usage(const std::string& command);
// "well_structure {version}" and the program's Chinese name.
std::string version_text();

// The options of this run, for the stages that honour them (formats, window). Default: none given.
const Options& current();
void set_current(Options options);

}  // namespace platform::options
