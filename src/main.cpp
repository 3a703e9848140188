#include "Location/Location.hpp"
#include "data_process/data_process.hpp"
#include "platform/argv.hpp"
#include "platform/errors.hpp"
#include "plot_well/plot_well.hpp"
#include "print_inf/print_inf.hpp"

int main(int argc, char** argv) {
    platform::argv::set(std::vector<std::string>(argv, argv + argc));
    try {
        data_process::main();
    } catch (const platform::ProgramExit& exit) {
        return exit.status;
    }
    return 0;
}
