/*
 * Collects what a loader reports as an ordered list of items and later turns that list into text
 * for one verbosity. Headers, tables and groups live in vectors of their own, and an item refers
 * to them by index, so the vectors can grow without breaking the link. Recording ignores
 * verbosity: each item keeps a gate, which only rendering tests. Rows, steps and group ends attach
 * to the table or group started last, unless a table number is given, so the order of calls shapes
 * the output.
 */
#include "load/load_report.h"

#include <cstdarg>
#include <cstdio>

#include "load/toolkit.h"

namespace trv {

// The texts are copied at the time of the call. The load sequence puts "(untitled)" in the options
// only after probing, so a module without a name gets no title line here.
void LoadReport::header(const Options& options, int songLength, std::string_view tracker, std::string_view author) {
    // Texts from the file go to the terminal: control characters are
    // blanked so a module cannot send escape sequences.
    headers_.push_back({cleanedName(options.moduleName), cleanedName(options.moduleType), cleanedName(tracker),
                        cleanedName(author), songLength});
    items_.push_back({.kind = Kind::Header, .gate = {}, .index = headers_.size() - 1});
}

void LoadReport::text(ReportGate gate, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (size > 0) {
        // One byte more than the text, for the terminator vsnprintf writes. For "%d" with 42, size
        // is 2, the buffer is 3 bytes and the string is then cut back to 2.
        out.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<std::size_t>(size));
    }
    va_end(again);
    text(gate, std::move(out));
}

void LoadReport::text(ReportGate gate, std::string text) {
    items_.push_back({.kind = Kind::Text, .gate = gate, .text = std::move(text)});
}

std::size_t LoadReport::table(ReportGate gate, std::string heading, std::vector<std::string> columns) {
    tables_.push_back({gate, std::move(heading), std::move(columns), {}});
    items_.push_back({.kind = Kind::Heading, .gate = gate, .index = tables_.size() - 1});
    return tables_.size() - 1;
}

void LoadReport::row(std::vector<ReportCell> cells) {
    row(tables_.empty() ? ReportGate{} : tables_.back().gate, std::move(cells));
}

void LoadReport::row(ReportGate gate, std::vector<ReportCell> cells) {
    // With no table started, an untitled one without columns takes the row. Its cells stay
    // readable as data but print nothing, since rendering goes by the columns. This must come
    // before the reference below, because table() may reallocate the vector.
    if (tables_.empty()) table(gate, {}, {});
    Table& t = tables_.back();
    t.rows.push_back({gate, std::move(cells)});
    items_.push_back({.kind = Kind::Row, .gate = gate, .index = tables_.size() - 1, .row = t.rows.size() - 1});
}

void LoadReport::rowIn(std::size_t table, std::vector<ReportCell> cells) {
    // An unknown table number drops the row without a trace.
    if (table >= tables_.size()) return;
    Table& t = tables_[table];
    t.rows.push_back({t.gate, std::move(cells)});
    items_.push_back({.kind = Kind::Row, .gate = t.gate, .index = table, .row = t.rows.size() - 1});
}

void LoadReport::group(std::string_view label, int count, bool leadingNewline, ReportGate gate) {
    groups_.push_back({gate, std::string(label), count, leadingNewline, 0});
    items_.push_back({.kind = Kind::Group, .gate = gate, .index = groups_.size() - 1});
}

void LoadReport::step(int count) { stepAt(groups_.empty() ? ReportGate{} : groups_.back().gate, count); }

void LoadReport::stepAt(ReportGate gate, int count) {
    if (count <= 0) return;
    if (groups_.empty()) group({}, 0, false, {0, -1});   // dots with no line of their own: a silent label
    groups_.back().steps += count;
    // A run of dots is one item, so a group of thousands of patterns stays small.
    if (!items_.empty()) {
        // Dots merge only while the last item is a run for the same group and gate: three step()
        // calls in a row give one item of 3. Any other record in between starts a new run, which
        // keeps the dots in their place in the output.
        Item& last = items_.back();
        if (last.kind == Kind::Steps && last.index == groups_.size() - 1 && last.gate.min == gate.min &&
            last.gate.max == gate.max) {
            last.steps += count;
            return;
        }
    }
    items_.push_back({.kind = Kind::Steps, .gate = gate, .index = groups_.size() - 1, .steps = count});
}

void LoadReport::end() { end(groups_.empty() ? ReportGate{} : groups_.back().gate); }

void LoadReport::end(ReportGate gate) {
    // Index 0 stands in when there is no group; rendering a group end writes a line feed and never
    // reads the index.
    items_.push_back({.kind = Kind::GroupEnd, .gate = gate, .index = groups_.empty() ? 0 : groups_.size() - 1});
}

// All four lists go together, as items index into the others. Table numbers handed out earlier are
// void afterwards.
void LoadReport::clear() {
    headers_.clear();
    tables_.clear();
    groups_.clear();
    items_.clear();
}

// The pointer goes into the vector, so starting another group or clearing the report can
// invalidate it.
const LoadReport::Group* LoadReport::findGroup(std::string_view label) const {
    for (const Group& g : groups_)
        if (g.label == label) return &g;
    return nullptr;
}

const LoadReport::Table* LoadReport::findTable(std::string_view heading) const {
    for (const Table& t : tables_)
        if (t.heading == heading) return &t;
    return nullptr;
}

namespace {

// The conversion character of a column's one printf conversion (0 when the
// column is plain text).
char conversionOf(const std::string& format) {
    // Skips "%%", then flags, width and precision: "[%2X] " gives 'X'. Length modifiers are not
    // skipped, so a column has to use a plain int or text conversion.
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        for (std::size_t j = i + 1; j < format.size(); ++j)
            if (std::string_view("-+ #0123456789.").find(format[j]) == std::string_view::npos) return format[j];
        return 0;
    }
    return 0;
}

void appendFormatted(std::string& out, const std::string& format, const ReportCell& cell) {
    char buffer[512];
    const char conversion = conversionOf(format);
    // The column formats are the loaders' own constants; the cell is passed
    // as the type its conversion takes, so a text never meets a %d.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
    // Plain text columns go through snprintf too, so that "%%" comes out as "%"; the spare 0 is
    // ignored.
    int n = 0;
    if (conversion == 's')
        n = std::snprintf(buffer, sizeof buffer, format.c_str(), cell.text.c_str());
    else if (conversion == 0)
        n = std::snprintf(buffer, sizeof buffer, format.c_str(), 0);
    else
        n = std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<int>(cell.number));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (n <= 0) return;
    // n leaves out the terminator, so 511 characters still fit the buffer, while 512 need the
    // second pass below.
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    std::string wide(static_cast<std::size_t>(n) + 1, '\0');
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
    if (conversion == 's')
        std::snprintf(wide.data(), wide.size(), format.c_str(), cell.text.c_str());
    else
        std::snprintf(wide.data(), wide.size(), format.c_str(), static_cast<int>(cell.number));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    wide.resize(static_cast<std::size_t>(n));
    out += wide;
}

void renderHeader(std::string& out, const LoadReport::Header& h) {
    const auto line = [&out](const char* label, const std::string& text) {
        if (text.empty()) return;
        out += label;
        out += ": ";
        out += text;
        out += '\n';
    };
    line("Module title   ", h.title);
    line("Module type    ", h.type);
    line("Tracker name   ", h.tracker);
    line("Author name    ", h.author);
    if (h.songLength != 0) out += "Module length  : " + std::to_string(h.songLength) + " patterns\n";
}

}  // namespace

std::string renderLoadReport(const LoadReport& report, int verbosity) {
    std::string out;
    for (const LoadReport::Item& item : report.items()) {
        // Each item is tested by its own gate, so a row can show while its heading stays hidden,
        // or the reverse.
        if (!item.gate.admits(verbosity)) continue;
        switch (item.kind) {
        case LoadReport::Kind::Header: renderHeader(out, report.headers()[item.index]); break;
        case LoadReport::Kind::Text: out += item.text; break;
        case LoadReport::Kind::Group: {
            const LoadReport::Group& g = report.groups()[item.index];
            if (g.leadingNewline) out += '\n';
            out += g.label + ": " + std::to_string(g.count) + " ";
            break;
        }
        case LoadReport::Kind::Steps: out.append(static_cast<std::size_t>(item.steps), '.'); break;
        case LoadReport::Kind::GroupEnd: out += '\n'; break;
        case LoadReport::Kind::Heading: out += report.tables()[item.index].heading; break;
        case LoadReport::Kind::Row: {
            const LoadReport::Table& t = report.tables()[item.index];
            const auto& cells = t.rows[item.row].cells;
            // The columns decide how many values print. Extra cells are left out, and a missing
            // one prints as 0, or as empty text under %s.
            for (std::size_t c = 0; c < t.columns.size(); ++c)
                appendFormatted(out, t.columns[c], c < cells.size() ? cells[c] : ReportCell(0));
            break;
        }
        }
    }
    return out;
}

void printLoadReport(const LoadReport& report, int verbosity) {
    const std::string text = renderLoadReport(report, verbosity);
    // Written as raw bytes, not as a format, so a '%' in a module's text has no effect.
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace trv
