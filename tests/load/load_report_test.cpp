// The load report: what loaders record, and how the printer shows it at
// each verbosity.
#include "load/load_report.h"

#include <gtest/gtest.h>

namespace trv {
namespace {

// A report with one of each kind of record, in the order a loader makes them.
LoadReport sampleReport() {
    Options o;
    o.moduleName = "Song\ttitle  ";
    o.moduleType = "M.K.";
    LoadReport r;
    r.header(o, 3, "Protracker", "");
    r.text({2}, "Stereo         : %s\n", "yes");
    r.table({2}, "     Name   Len\n", {"[%2X]", " %-6.6s", " %04x", "\n"});
    r.row({1, "kick", 0x1234});
    r.row({4}, {2, "", 0});   // a trivial one, only listed from -v 4
    r.group("Stored patterns", 2);
    r.step();
    r.step();
    r.end();
    r.group("Stored samples ", 5, true);
    r.stepAt(onlyAt(1), 3);
    r.end();
    r.text({0}, "WARNING!");
    return r;
}

TEST(LoadReport, PrinterShowsEachRecordFromItsVerbosity) {
    const LoadReport r = sampleReport();
    const struct {
        int verbosity;
        const char* text;
    } cases[] = {
        {0, "WARNING!"},
        {1,
         "Module title   : Song title\nModule type    : M.K.\nTracker name   : Protracker\nModule length  : 3 patterns\n"
         "Stored patterns: 2 ..\n\nStored samples : 5 ...\nWARNING!"},
        {2,
         "Module title   : Song title\nModule type    : M.K.\nTracker name   : Protracker\nModule length  : 3 patterns\n"
         "Stereo         : yes\n     Name   Len\n[ 1] kick   1234\n"
         "Stored patterns: 2 ..\n\nStored samples : 5 \nWARNING!"},
        {4,
         "Module title   : Song title\nModule type    : M.K.\nTracker name   : Protracker\nModule length  : 3 patterns\n"
         "Stereo         : yes\n     Name   Len\n[ 1] kick   1234\n[ 2]        0000\n"
         "Stored patterns: 2 ..\n\nStored samples : 5 \nWARNING!"},
    };
    for (const auto& c : cases) EXPECT_EQ(renderLoadReport(r, c.verbosity), c.text) << "verbosity " << c.verbosity;
}

TEST(LoadReport, KeepsTheRecordsAsData) {
    const LoadReport r = sampleReport();
    ASSERT_EQ(r.headers().size(), 1u);
    EXPECT_EQ(r.headers()[0].title, "Song title");   // blanked of control characters, trailing blanks gone
    EXPECT_EQ(r.headers()[0].author, "");
    const LoadReport::Table* t = r.findTable("     Name   Len\n");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(t->rows[0].cells[1], ReportCell("kick"));
    EXPECT_EQ(t->rows[0].cells[2], ReportCell(0x1234));
    const LoadReport::Group* g = r.findGroup("Stored samples ");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->count, 5);
    EXPECT_EQ(g->steps, 3);
    // Consecutive dots are one record, however many patterns a file claims.
    LoadReport many;
    many.group("Stored patterns", 100000);
    for (int i = 0; i < 100000; ++i) many.step();
    EXPECT_EQ(many.items().size(), 2u);
    EXPECT_EQ(renderLoadReport(many, 1).size(), std::string("Stored patterns: 100000 ").size() + 100000);
}

TEST(LoadReport, CellsFollowTheirColumnsConversion) {
    LoadReport r;
    // A text meets a %d column and a number a %s column: neither may reach
    // printf as the wrong type; a missing cell prints as 0, a surplus one not at all.
    r.table({1}, {}, {"%s|", "%d|", "%c|", "%+d|", "%5.5s|", "100%%|"});
    r.row({42, "text", 'L', -3});
    r.row({"a", 7, 'x', 1, "abcdefgh", 9, "surplus"});
    EXPECT_EQ(renderLoadReport(r, 1), "|0|L|-3|     |100%|a|7|x|+1|abcde|100%|");
    // A cell wider than any buffer is printed whole.
    LoadReport wide;
    wide.table({1}, {}, {"%s"});
    wide.row({std::string(5000, 'w')});
    EXPECT_EQ(renderLoadReport(wide, 1), std::string(5000, 'w'));
}

}  // namespace
}  // namespace trv
