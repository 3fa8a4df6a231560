/*
 * Runs a case's reader over ramp bytes, once with 16 spare bytes behind the record and once with
 * the last byte missing, checking position and short flag.
 */
#include "support/record_size.h"

#include "support/record_ramp.h"

namespace trv::test {

void expectTakesExactlyItsBytes(const RecordCase& c) {
    Ramp data(c.size + 16);
    c.prepare(data.bytes());
    Reader r = data.reader();
    c.read(r);
    EXPECT_EQ(r.tell(), c.size);
    EXPECT_FALSE(r.shortRead());
}

void expectStopsAtTheEndOfACutRecord(const RecordCase& c) {
    Ramp data(c.size);
    // Prepared at full size and cut afterwards, so prepare may set any byte of the record; c.size
    // must be at least 1.
    c.prepare(data.bytes());
    data.bytes().resize(c.size - 1);
    Reader r = data.reader();
    c.read(r);
    EXPECT_EQ(r.tell(), c.size - 1);
    EXPECT_TRUE(r.shortRead());
}

}  // namespace trv::test
