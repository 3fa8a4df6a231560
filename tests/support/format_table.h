#pragma once
// One row for every module format, in probe order: what the checks that
// every format shares run on (which loader claims its files, that it
// claims no corpus module of another format, the damage sweep, the
// held-note render).

#include <functional>
#include <string>
#include <vector>

#include "load/registry.h"
#include "support/damage_sweep.h"
#include "support/held_note_render.h"
#include "support/mutations.h"

namespace trv::test {

struct FormatFixture {
    std::string name;   // names the test case
    std::function<Bytes()> build;
};

struct FormatRow {
    std::string id;            // the registry's id
    std::string description;   // the registry entry that must claim the fixtures (ids repeat)
    LoaderFn loader = nullptr;
    // Small files of the format, each using as much of it as it can: every
    // layout or variant the loader tells apart has one.
    std::vector<FormatFixture> fixtures;
    DamageSweep damage;        // what a damaged fixture may load as, and how far the sweep goes
    std::vector<std::string> corpusSuffixes;   // the corpus files that are this format's (most have none)
    HeldNoteSong heldNote;
};

const std::vector<FormatRow>& formatTable();

// The rate the held-note songs render at.
inline constexpr int kHeldNoteRate = 8000;

}  // namespace trv::test
