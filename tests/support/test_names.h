// Readable names for parameterised tests: gtest names hold only letters,
// digits and '_', and a case printed without a PrintTo shows as a dump of
// its bytes.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace trv::test {

// A label as a test name piece. A label that is a valid name already is
// kept as it is; one that had to be changed (runs of other characters
// become one '_') or is empty gets its index, so two labels that differ only
// in punctuation still give two names.
inline std::string testNamePiece(std::string_view label, std::size_t index) {
    std::string piece;
    for (const char ch : label) {
        if (std::isalnum(static_cast<unsigned char>(ch))) piece += ch;
        else if (!piece.empty() && piece.back() != '_') piece += '_';
    }
    while (!piece.empty() && piece.back() == '_') piece.pop_back();
    if (piece == label && !piece.empty()) return piece;
    return piece.empty() ? "case_" + std::to_string(index) : piece + "_" + std::to_string(index);
}

// The gtest name generator for cases that carry a `name` field.
struct NameField {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return testNamePiece(info.param.name, info.index);
    }
};

// Words as a shell would show them: blank-separated, quoted where a word
// is empty or holds a blank or a control character; no words at all show
// as "(none)".
inline std::string quotedWords(const std::vector<std::string>& words) {
    if (words.empty()) return "(none)";
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += ' ';
        bool plain = !w.empty();
        for (const char ch : w)
            if (std::isspace(static_cast<unsigned char>(ch)) || std::iscntrl(static_cast<unsigned char>(ch))) plain = false;
        if (plain) {
            out += w;
            continue;
        }
        out += '"';
        for (const char ch : w) {
            if (ch == '\n') out += "\\n";
            else if (ch == '\t') out += "\\t";
            else if (std::iscntrl(static_cast<unsigned char>(ch))) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(ch));
                out += hex;
            }
            else if (ch == '"' || ch == '\\') out += std::string("\\") + ch;
            else out += ch;
        }
        out += '"';
    }
    return out;
}

// One text quoted the same way, so blanks and line ends show.
inline std::string quotedText(const std::string& text) {
    const std::string q = quotedWords({text});
    return q.front() == '"' ? q : '"' + q + '"';
}

}  // namespace trv::test
