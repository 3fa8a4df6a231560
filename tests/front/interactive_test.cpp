/*
 * Drives Interaction without a terminal or a real player: its hooks are lambdas that take keys,
 * signals and times from the fixture and record what is asked of the player. A test queues keys or
 * sets a signal, calls onEvent, and then compares the recorded calls, the skip and pause state or
 * the printed bytes. Records and output build up over a whole test, so later checks include what
 * earlier steps left.
 */
#include "front/interactive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "mixer/event_words.h"
#include "support/test_names.h"

namespace trv {
namespace {

// An Interaction whose player, keys, signals and output are all kept here.
class Keys : public ::testing::Test {
protected:
    // Member order matters here: out_ needs buffer_ and size_ already initialized, and ui needs
    // options and out_. The queues and records are declared after ui, so the hooks may be called
    // only once the whole fixture is built. The signal hook hands a signal over once and clears
    // it.
    Keys()
        : out_(open_memstream(&buffer_, &size_)),
          ui(options, InteractionHooks{[this](int op, int value) { return control(op, value); },
                                       [this](int first, int count, int value) {
                                           mutes.push_back({first, count, value});
                                       },
                                       [this] { return std::exchange(signal, 0); },
                                       [this] {
                                           if (keys.empty()) return -1;
                                           const int k = keys.front();
                                           keys.pop_front();
                                           return k;
                                       },
                                       [this] { return keyMode; },
                                       [this] { return elapsed; },
                                       [this](double by) { seeks.push_back(by); },
                                       [this](int ch) { return ch == 2 || ch == 9; }},
             out_) {}
    ~Keys() override {
        // open_memstream leaves the buffer to the caller, and fclose may still write to it, so
        // closing comes before freeing.
        std::fclose(out_);
        std::free(buffer_);
    }

    // Records the request and answers like a minimal player: a pause toggle flips the state and
    // returns the new one, next-order returns whatever the test prepared, and the rest return 0.
    int control(int op, int value) {
        calls.push_back(op);
        if (op == control::TogglePause) playerPaused = !playerPaused;
        if (op == control::NextOrder) return nextOrder;
        return op == control::TogglePause ? playerPaused : 0;
    }
    std::string output() {
        // buffer_ and size_ are current only after a flush. The result is everything printed since
        // the start of the test.
        std::fflush(out_);
        return std::string(buffer_, size_);
    }
    void press(const std::string& typed) {
        for (char c : typed) {
            // The cast keeps bytes above 127 from turning negative and being taken for the -1 of
            // an empty queue. Each byte gets its own event, so Interaction must remember an escape
            // sequence from one call to the next.
            keys.push_back(static_cast<unsigned char>(c));
            ui.onEvent(0);
        }
    }

    struct Mute {
        int first, count, value;
        bool operator==(const Mute&) const = default;
    };

    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* out_;

public:
    Options options;
    Interaction ui;
    std::deque<int> keys;
    std::vector<int> calls;
    std::vector<Mute> mutes;
    int signal = 0;
    bool keyMode = true;
    int playerPaused = 0;
    int nextOrder = 0;          // what the player answers to the next-order key
    double elapsed = 0;
    std::vector<double> seeks;
};

struct KeyCase {
    std::string typed;
    std::vector<int> calls;
    int skipState;
    int paused;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << "keys " << test::quotedText(c.typed); }

class KeyTable : public Keys, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, ControlThePlayer) {
    const auto& c = GetParam();
    press(c.typed);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(ui.skipState, c.skipState);
    EXPECT_EQ(ui.paused, c.paused);
}

// The calls are 0 for the next order, 3 for stop and 5 for the pause toggle. A blank followed by n
// thus pauses, stops, and toggles again to leave the pause, with skipState 1; p gives -1 and q
// gives -2. Capital letters and a lone escape do nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTable,
    ::testing::Values(KeyCase{"f", {0}, 0, 0},
                      KeyCase{"b", {1}, 0, 0},
                      KeyCase{"q", {3}, -2, 0},
                      KeyCase{"n", {3}, 1, 0},
                      KeyCase{"p", {3}, -1, 0},
                      KeyCase{" ", {5}, 0, 1},
                      KeyCase{"  ", {5, 5}, 0, 0},
                      // Moving or stopping ends a pause.
                      KeyCase{" f", {5, 0, 5}, 0, 0},
                      KeyCase{" b", {5, 1, 5}, 0, 0},
                      KeyCase{" n", {5, 3, 5}, 1, 0},
                      KeyCase{" q", {5, 3, 5}, -2, 0},
                      KeyCase{"xQN\x1b", {}, 0, 0}));

TEST_F(Keys, DigitsToggleChannelsAndBangUnmutesTheFirstEight) {
    press("1905!");
    // Key 1 is channel 0 and 9 is channel 8, while 0 follows them as channel 9. A value of -1
    // toggles, 0 unmutes.
    EXPECT_EQ(mutes, (std::vector<Mute>{{0, 1, -1}, {8, 1, -1}, {9, 1, -1}, {4, 1, -1}, {0, 8, 0}}));
}

TEST_F(Keys, PauseMarkerBelongsToTheStatusLine) {
    // Quiet, there is no status line to mark: nothing is printed.
    press(" ");
    EXPECT_EQ(output(), "");
    EXPECT_EQ(calls, (std::vector<int>{control::TogglePause}));
    press(" ");
    options.verbosity = 1;
    press(" ");
    // Ten characters, then ten backspaces, leave the cursor on the bracket where it was. Ending
    // the pause writes the bracket and nine blanks over the same ten places.
    EXPECT_EQ(output(), "] - PAUSED\b\b\b\b\b\b\b\b\b\b");
    press(" ");
    EXPECT_EQ(output(), "] - PAUSED\b\b\b\b\b\b\b\b\b\b]         \b\b\b\b\b\b\b\b\b\b");
}

TEST_F(Keys, ForwardPastTheLastOrderGoesToTheNextModule) {
    // With three orders, an answer of 2 stays in the module, while 3 selects the next one and
    // stops the player.
    ui.songLength = 3;
    nextOrder = 2;
    press("f");
    EXPECT_EQ(ui.skipState, skip::None);
    nextOrder = 3;   // the player found no order after the last
    press("f");
    EXPECT_EQ(ui.skipState, skip::Next);
    EXPECT_EQ(calls, (std::vector<int>{control::NextOrder, control::NextOrder, control::Stop}));
}

TEST_F(Keys, ArrowsSeekTenSecondsAndOtherSequencesDoNothing) {
    press("\x1b[C\x1b[D\x1b[A\x1bOC\x1b[Cq");
    EXPECT_EQ(seeks, (std::vector<double>{10.0, -10.0, 10.0}));
    // Only the q after them acts; the 'C' of ESC O C is read as a key, which does nothing.
    EXPECT_EQ(calls, (std::vector<int>{control::Stop}));
}

TEST_F(Keys, GainKeysStepOneDecibelWithinTheRange) {
    // The = key acts as + and _ as -, so three steps up and four down end at -1.
    press("++=");
    EXPECT_EQ(options.gainDb, 3);
    press("--_-");
    EXPECT_EQ(options.gainDb, -1);
    options.gainDb = 23;
    press("+++");
    EXPECT_EQ(options.gainDb, 24);
    options.gainDb = -24;
    press("-");
    EXPECT_EQ(options.gainDb, -24);
    EXPECT_EQ(output(), "");   // no status line to show it in
}

TEST_F(Keys, StatusLineShowsSongTimeAndGain) {
    options.verbosity = 1;
    ui.songLength = 2;
    ui.patterns = 2;
    // 84480 ms is 84 whole seconds, shown as 1:24, and 8.7 seconds become 0:08: times are cut, not
    // rounded.
    ui.songMs = 84480;
    elapsed = 8.7;
    ui.onEvent(eventWord(EventKind::Row, 63, 0));
    const std::string shown = output();
    const std::string tail = "] 0:08 / 1:24";
    ASSERT_GE(shown.size(), tail.size() * 2);
    // After the channel field, then the cursor back on its closing bracket.
    EXPECT_EQ(shown.substr(shown.size() - 2 * tail.size()), tail + std::string(tail.size(), '\b'));
    press("+");
    EXPECT_NE(output().find("] 0:08 / 1:24  gain +1 dB"), std::string::npos);
    // A shorter tail blanks what the longer one left.
    press("-");
    // At 0 dB the gain part disappears; its 12 characters are overwritten with blanks, and 13 + 12
    // = 25 backspaces bring the cursor back to the bracket.
    EXPECT_NE(output().find("] 0:08 / 1:24            " + std::string(25, '\b')), std::string::npos);
}

TEST_F(Keys, HelpAndMuteKeysPrintOnLinesOfTheirOwn) {
    press("h");
    EXPECT_EQ(output(), std::string("\n") + Interaction::keyHelp());
    press("?3");
    // The hook says channels 2 and 9 are muted, numbered as -M takes them.
    EXPECT_NE(output().find("\nMuted channels: 2 9\n"), std::string::npos);
    EXPECT_EQ(mutes, (std::vector<Mute>{{2, 1, -1}}));
}

TEST_F(Keys, NoKeysWithoutKeyModeOrWithNoCommands) {
    keyMode = false;
    press("q");
    ui.noCommands = true;
    // Key mode is switched back on so that noCommands alone has to hold the keys off.
    keyMode = true;
    press("n");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ui.skipState, 0);
}

struct SignalCase {
    int signal;
    bool paused;
    std::vector<int> calls;
    int skipState;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << strsignal(c.signal) << (c.paused ? " while paused" : ""); }

class SignalTable : public Keys, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTable, SkipSignalsStopTheModule) {
    const auto& c = GetParam();
    // Has to come before background is set, because background mode reads no keys.
    if (c.paused) press(" ");
    signal = c.signal;
    ui.background = true;   // signals work in the background too
    ui.onEvent(0);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(ui.skipState, c.skipState);
    EXPECT_EQ(ui.paused, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SignalTable,
                         ::testing::Values(SignalCase{SIGUSR1, false, {3}, 1},
                                           SignalCase{SIGUSR2, false, {3}, -1},
                                           SignalCase{SIGUSR1, true, {5, 3, 5}, 1},
                                           SignalCase{SIGUSR2, true, {5, 3, 5}, -1}));

TEST_F(Keys, BackgroundReadsNoKeysAndDrawsNothing) {
    options.verbosity = 1;
    ui.background = true;
    keys.push_back('q');
    ui.onEvent(6);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(output(), "");
}

// Event words as the player sends them at tick 0 of a row.
int speedWord(int speed, int bpm) { return eventWord(EventKind::Speed, speed, bpm); }
int orderWord(int pattern, int order) { return eventWord(EventKind::Order, pattern, order); }
int rowWord(int lastRow, int row) { return eventWord(EventKind::Row, lastRow, row); }
int voicesWord(int voices) { return eventWord(EventKind::Voices, voices); }

// Sixteen steps back from the closing bracket of Chn reach the first place after Row[, as "00/3F]
// Chn[04/04" is sixteen characters long.
const std::string kRowPart = "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";

TEST_F(Keys, StatusLineFullOnNewOrderOrTempoElseRowOnly) {
    options.verbosity = 1;
    // Totals are shown as the last index: 18 orders give 017 and 10 patterns give 09. Rows are
    // hexadecimal, 63 being 3F.
    ui.songLength = 0x12;
    ui.patterns = 0x0A;
    for (int w : {speedWord(6, 125), orderWord(3, 1), voicesWord(4), rowWord(63, 0)}) ui.onEvent(w);
    const std::string full = "\rTempo[06] BPM[125] Pos[001/017] Pat[03/09] Row[  /  ] Chn[  /  ]\b";
    // Each row ends with the song time, then the cursor goes back to the "]".
    const std::string time = "] 0:00 / 0:00" + std::string(13, '\b');
    EXPECT_EQ(output(), full + kRowPart + "00/3F] Chn[04/04" + time);
    const std::size_t before = output().size();
    // Speed and order repeat, so only the row part is rewritten. The second Chn number is the
    // highest voice count so far and stays at 4 when 2 voices sound.
    for (int w : {speedWord(6, 125), orderWord(3, 1), voicesWord(2), rowWord(63, 1)}) ui.onEvent(w);
    EXPECT_EQ(output().substr(before), kRowPart + "01/3F] Chn[02/04" + time);
    // A tempo change redraws the whole line.
    const std::size_t later = output().size();
    for (int w : {speedWord(3, 125), orderWord(3, 1), voicesWord(2), rowWord(63, 2)}) ui.onEvent(w);
    EXPECT_EQ(output().substr(later),
              "\rTempo[03] BPM[125] Pos[001/017] Pat[03/09] Row[  /  ] Chn[  /  ]\b" + kRowPart + "02/3F] Chn[02/04" + time);
    EXPECT_EQ(ui.stats.maxVoices, 4);
    EXPECT_EQ(ui.stats.rowEvents, 3);
    // The voice count is added once per row event: 4 + 2 + 2 = 8.
    EXPECT_EQ(ui.stats.voiceSum, 8);
}

TEST_F(Keys, QuietRunDrawsNoStatusButKeepsNoStatistics) {
    // With verbosity left at its default, a row event that would otherwise draw the status line is
    // not counted either.
    for (int w : {speedWord(6, 125), orderWord(0, 0), voicesWord(4), rowWord(63, 0)}) ui.onEvent(w);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(ui.stats.rowEvents, 0);
}

}  // namespace
}  // namespace trv
