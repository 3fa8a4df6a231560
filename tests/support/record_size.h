#pragma once
// The size check every record reader passes: it takes exactly its record's
// bytes from the reader, and stops, short, at the end of a cut record.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/reader.h"

namespace trv::test {

// One record reader and the bytes it must take. Some layouts depend on a
// field (a type byte, a count), so a case may set bytes of the ramp before
// reading.
struct RecordCase {
    std::string name;
    std::size_t size;
    std::function<void(Reader&)> read;
    std::function<void(std::vector<std::uint8_t>&)> prepare = [](std::vector<std::uint8_t>&) {};
};

inline void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

void expectTakesExactlyItsBytes(const RecordCase& c);
void expectStopsAtTheEndOfACutRecord(const RecordCase& c);

}  // namespace trv::test

// The two size tests over a table of cases, one test per case and check.
#define TRV_RECORD_SIZE_TESTS(Suite, cases)                                                                    \
    class Suite : public ::testing::TestWithParam<::trv::test::RecordCase> {};                                  \
    TEST_P(Suite, TakesExactlyItsBytes) { ::trv::test::expectTakesExactlyItsBytes(GetParam()); }                \
    TEST_P(Suite, StopsAtTheEndOfACutRecord) { ::trv::test::expectStopsAtTheEndOfACutRecord(GetParam()); }      \
    INSTANTIATE_TEST_SUITE_P(Records, Suite, ::testing::ValuesIn(cases),                                        \
                             [](const auto& info) { return info.param.name; })
