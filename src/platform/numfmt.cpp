#include "platform/numfmt.hpp"

#include "platform/errors.hpp"

namespace platform::numfmt {

std::string shortest(double) { throw Failure("numfmt::shortest: not implemented"); }
std::string fixed(double, int) { throw Failure("numfmt::fixed: not implemented"); }
double round_half_even(double, int) { throw Failure("numfmt::round_half_even: not implemented"); }
std::string integer(std::int64_t value) { return std::to_string(value); }
bool parse_real(const std::string&, double&) { throw Failure("numfmt::parse_real: not implemented"); }
bool looks_integer(const std::string&) { throw Failure("numfmt::looks_integer: not implemented"); }

}  // namespace platform::numfmt
