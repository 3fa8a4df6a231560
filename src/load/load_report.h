#pragma once
// What a loader says about the module it reads, collected as records while
// it reads and printed afterwards by the load sequence, at the verbosity of
// the moment. Loaders record everything whatever the verbosity (each record
// carries the verbosities it shows at), so a test reads the report as data.

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/options.h"

namespace trv {

// The verbosities a record is printed at.
struct ReportGate {
    int min = 1;
    int max = INT_MAX;
    bool admits(int verbosity) const { return verbosity >= min && verbosity <= max; }
};

// The verbosity v alone (a few formats print their dots only at -v 1,
// where the table that replaces them is not shown).
inline constexpr ReportGate onlyAt(int v) { return {v, v}; }

// One value of a table row: a number, or a text for a column printed with %s.
struct ReportCell {
    long long number = 0;
    std::string text;
    ReportCell(long long n) : number(n) {}
    ReportCell(int n) : number(n) {}
    ReportCell(unsigned n) : number(n) {}
    ReportCell(char c) : number(static_cast<unsigned char>(c)) {}
    ReportCell(std::string s) : text(std::move(s)) {}
    ReportCell(const char* s) : text(s) {}
    bool operator==(const ReportCell&) const = default;
};

class LoadReport {
public:
    // The lines every loader starts with: title, type, tracker and author
    // (blanked of control characters; each left out when empty) and the
    // song length (left out when 0).
    struct Header {
        std::string title = {}, type = {}, tracker = {}, author = {};
        int songLength = 0;
    };
    // A table of instruments or samples. Each column is a printf conversion
    // with the text around it (the first one usually "[%2X] " or, for tables
    // that end their rows at the next one, "\n[%2X] ").
    struct Table {
        ReportGate gate;
        std::string heading = {};   // printed as it is when the table starts (may be empty)
        std::vector<std::string> columns = {};
        struct Row {
            ReportGate gate;
            std::vector<ReportCell> cells = {};
        };
        std::vector<Row> rows = {};
    };
    // "Label: count " and one dot per step; closed by a line feed when the
    // loader ends it.
    struct Group {
        ReportGate gate;
        std::string label = {};
        int count = 0;
        bool leadingNewline = false;   // the line before was left open
        int steps = 0;
    };

    enum class Kind { Header, Text, Group, Steps, GroupEnd, Heading, Row };
    // One piece of output, in the order the loader made them.
    struct Item {
        Kind kind = Kind::Text;
        ReportGate gate;
        std::size_t index = 0;   // header, table or group (Row: the table)
        std::size_t row = 0;     // Row: the row within the table
        int steps = 0;           // Steps: how many dots
        std::string text = {};   // Text
    };

    // The header lines, from the Options' module title and type now.
    void header(const Options& options, int songLength, std::string_view tracker, std::string_view author);

    // A line (or part of one) of free text.
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    void text(ReportGate gate, const char* format, ...);
    void text(ReportGate gate, std::string text);

    // Starts a table and returns its number; rows go to the last table
    // started, or to the one named (two tables whose rows interleave).
    std::size_t table(ReportGate gate, std::string heading, std::vector<std::string> columns);
    void row(std::vector<ReportCell> cells);
    void row(ReportGate gate, std::vector<ReportCell> cells);
    void rowIn(std::size_t table, std::vector<ReportCell> cells);

    // Starts a progress group; steps and the end go to the last one started.
    void group(std::string_view label, int count, bool leadingNewline = false, ReportGate gate = {});
    void step(int count = 1);
    void stepAt(ReportGate gate, int count = 1);   // dots shown at other verbosities than the line
    void end();
    void end(ReportGate gate);

    void clear();
    bool empty() const { return items_.empty(); }

    const std::vector<Header>& headers() const { return headers_; }
    const std::vector<Table>& tables() const { return tables_; }
    const std::vector<Group>& groups() const { return groups_; }
    const std::vector<Item>& items() const { return items_; }

    // The group or table with this label or heading (the first one), or null.
    const Group* findGroup(std::string_view label) const;
    const Table* findTable(std::string_view heading) const;

private:
    std::vector<Header> headers_;
    std::vector<Table> tables_;
    std::vector<Group> groups_;
    std::vector<Item> items_;
};

// The report as printed at a verbosity.
std::string renderLoadReport(const LoadReport& report, int verbosity);

// Prints it on standard error.
void printLoadReport(const LoadReport& report, int verbosity);

}  // namespace trv
