// SPDX-License-Identifier: Apache-2.0
#include "platform/numfmt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "support/test_support.hpp"

namespace {

using namespace platform;

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct ShortestCase {
    double value;
    const char* text;
};

TEST(Shortest, WritesTheConventionalRoundTripForm) {
    const ShortestCase cases[] = {
        {10.0, "10.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1.1, "1.1"},
        {-2.5, "-2.5"},
        {3000.0, "3000.0"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1.5e-07, "1.5e-07"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {1e300, "1e+300"},
        {1e-300, "1e-300"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.30000000000000004, "0.30000000000000004"},
        {kNan, "nan"},
        {-kNan, "nan"},
        {kInf, "inf"},
        {-kInf, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(numfmt::shortest(c.value), c.text) << c.text;
}

// Doubles of both kinds: arbitrary bit patterns and short decimals as people write them.
std::vector<double> random_doubles() {
    std::mt19937_64 generator(20240611);
    std::vector<double> values;
    for (int i = 0; i < 2000; ++i) {
        std::uint64_t bits = generator();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) values.push_back(value);
    }
    std::uniform_int_distribution<long long> mantissa(-9'999'999, 9'999'999);
    std::uniform_int_distribution<int> scale(-12, 20);
    for (int i = 0; i < 2000; ++i)
        values.push_back(static_cast<double>(mantissa(generator)) * std::pow(10.0, scale(generator)));
    return values;
}

TEST(Shortest, AgreesWithPythonReprOnRandomDoubles) {
    test_support::TempDir dir;
    ASSERT_EQ(test_support::run_command("command -v python3", dir.path()).status, 0)
        << "python3 is not installed (scripts/install-deps installs it)";
    const std::vector<double> values = random_doubles();
    std::ostringstream input;
    for (double v : values) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        input << bits << "\n";
    }
    test_support::write_file(dir.file("bits.txt"), input.str());
    test_support::write_file(dir.file("repr.py"),
                             "import struct\n"
                             "for line in open('bits.txt'):\n"
                             "    print(repr(struct.unpack('<d', struct.pack('<Q', int(line)))[0]))\n");
    auto run = test_support::run_command("python3 repr.py", dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::string expected;
    std::size_t mismatches = 0;
    for (double v : values) {
        ASSERT_TRUE(std::getline(lines, expected));
        if (numfmt::shortest(v) != expected && ++mismatches <= 10)
            ADD_FAILURE() << "shortest gave " << numfmt::shortest(v) << ", python gave " << expected;
    }
    EXPECT_EQ(mismatches, 0u);
}

struct FixedCase {
    double value;
    int decimals;
    const char* text;
};

TEST(Fixed, RoundsTheExactBinaryValue) {
    const FixedCase cases[] = {
        {2.675, 2, "2.67"},  // exact value 2.67499999...
        {0.125, 2, "0.12"},  // exact tie goes to the even digit
        {0.375, 2, "0.38"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {1.0, 4, "1.0000"},
        {-1.23456, 4, "-1.2346"},
        {123456.0, 0, "123456"},
        {1e20, 1, "100000000000000000000.0"},
        {0.1, 20, "0.10000000000000000555"},
        {-0.0, 6, "-0.000000"},
        {-1e-9, 6, "-0.000000"},
        {0.0, 4, "0.0000"},
        {kNan, 4, "nan"},
        {-kNan, 4, "nan"},
        {kInf, 4, "inf"},
        {-kInf, 2, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(numfmt::fixed(c.value, c.decimals), c.text) << c.text;
}

TEST(RoundHalfEven, MatchesRoundingOfTheExactDecimalValue) {
    const FixedCase cases[] = {
        {2.675, 2, "2.67"},      {0.125, 2, "0.12"},     {0.375, 2, "0.38"},     {1234.5, 0, "1234.0"},
        {1235.5, 0, "1236.0"},   {2.5, 0, "2.0"},        {-0.4, 0, "-0.0"},      {1.6666666, 4, "1.6667"},
        {0.24, 4, "0.24"},       {5.0, 4, "5.0"},        {1e-10, 4, "0.0"},      {1234.5, -1, "1230.0"},
        {1235.0, -1, "1240.0"},  {1225.0, -2, "1200.0"}, {1250.0, -2, "1200.0"}, {1250.5, -2, "1300.0"},
        {-987.0, -3, "-1000.0"}, {49.0, -2, "0.0"},      {0.1, 400, "0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numfmt::shortest(numfmt::round_half_even(c.value, c.decimals)), c.text)
            << c.value << " to " << c.decimals;
    EXPECT_TRUE(std::isnan(numfmt::round_half_even(kNan, 2)));
    EXPECT_EQ(numfmt::round_half_even(-kInf, 2), -kInf);
}

struct ParseCase {
    const char* text;
    bool ok;
    double value;
};

TEST(ParseReal, AcceptsWhatAPlainFloatConversionAccepts) {
    const ParseCase cases[] = {
        {"1.5", true, 1.5},
        {"  -2.25\t", true, -2.25},
        {"+3", true, 3.0},
        {"1.", true, 1.0},
        {".5", true, 0.5},
        {"1e5", true, 1e5},
        {"1E-5", true, 1e-5},
        {"2.5e+3", true, 2500.0},
        {"inf", true, kInf},
        {"-Infinity", true, -kInf},
        {"INF", true, kInf},
        {"1e400", true, kInf},
        {"-1e400", true, -kInf},
        {"1e-400", true, 0.0},
        {"0.000000000000000000000000000001e-300", true, 0.0},
        {"123456789012345678901234567890", true, 1.2345678901234568e29},
        {"", false, 0},
        {"   ", false, 0},
        {".", false, 0},
        {"e5", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"1_000", false, 0},
        {"0x10", false, 0},
        {"1,5", false, 0},
        {"12abc", false, 0},
        {"--1", false, 0},
        {"nanx", false, 0},
        {"1 2", false, 0},
    };
    for (const auto& c : cases) {
        double out = -777.0;
        EXPECT_EQ(numfmt::parse_real(c.text, out), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(out, c.value) << '"' << c.text << '"';
        }
    }
    double out = 0.0;
    EXPECT_TRUE(numfmt::parse_real(" NaN ", out));
    EXPECT_TRUE(std::isnan(out));
}

TEST(LooksInteger, AcceptsOnlyDigitsWithAnOptionalSign) {
    EXPECT_TRUE(numfmt::looks_integer("1500"));
    EXPECT_TRUE(numfmt::looks_integer("-3"));
    EXPECT_TRUE(numfmt::looks_integer(" +12 "));
    EXPECT_FALSE(numfmt::looks_integer("1500.0"));
    EXPECT_FALSE(numfmt::looks_integer("1e3"));
    EXPECT_FALSE(numfmt::looks_integer("-"));
    EXPECT_FALSE(numfmt::looks_integer(""));
    EXPECT_EQ(numfmt::integer(-9223372036854775807LL - 1), "-9223372036854775808");
}

}  // namespace
