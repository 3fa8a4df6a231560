#pragma once
// The Amiga module packers as the tests see them: one row per packed
// layout (loader, encoder, what the layout cannot carry), and the MOD that
// every packed fixture is made from.

#include <functional>
#include <vector>

#include "load/registry.h"
#include "support/amiga_packers.h"
#include "support/mod_fixture.h"
#include "support/mutations.h"

namespace trv::test {

// One packer: its loader, its encoder, and what its layout cannot carry,
// taken out of the source module before the comparison (nothing when
// fit is empty).
struct PackerMember {
    const char* id;
    LoaderFn loader;
    std::function<Bytes(const ParsedMod&)> pack;
    std::function<void(ModFixture&)> fit;
    const char* type;
};

// Every packed layout, in the order of the registry (some packers have
// several layouts).
const std::vector<PackerMember>& packerMembers();

// Two patterns played as 0 1 0 1, notes over the whole period list,
// effects that the clean-up rewrites, a looped and a plain sample, a
// 2-byte sample.
ModFixture packerSourceModule();
// An untitled song with one 16-byte sample and no events: the start of a
// fixture that shows how one packer stores one event.
ModFixture packerEventModule();

// The member's fixture: the source module, less what the layout cannot
// carry, packed.
Bytes packedFixture(const PackerMember& m);

// What the Player 6.0a and Aley Keptr layouts cannot carry, taken out of
// a source module (see packer_members.cpp).
void p60aFit(ModFixture& f);
void almFit(ModFixture& f);

// n bytes rising by step (wrapping).
Bytes ramp(int n, int step);

}  // namespace trv::test
