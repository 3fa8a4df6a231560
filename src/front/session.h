#pragma once
// One run of the player: the Options record, the format and driver
// registries, the loaded Module and the player, and the module loop that
// ties them to the command line, the configuration files and the keys.

#include <optional>
#include <string>
#include <vector>

#include "front/interactive.h"
#include "front/options_parse.h"
#include "load/registry.h"
#include "mixer/driver_layer.h"
#include "model/module.h"
#include "model/options.h"
#include "player/player.h"

namespace trv {

struct MixerInfo {
    int rate = 0;
    int bits = 0;
    int channels = 0;
    int interpolation = 0;
};

class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The whole program; returns the exit status (negative statuses read as
    // their low 8 bits).
    int run(int argc, char** argv);

    // The library interface the program is built on.
    void playerInit(int argc, char** argv);
    int openDriver();
    void closeDriver();
    int setVerbosity(int level);
    MixerInfo getMixerInfo() const;
    ModuleInfo getModuleInfo() const;
    void muteChannels(int first, int count, int value);

    Options& options() { return options_; }
    const FrontFlags& frontFlags() const { return flags_; }
    DriverLayer& drivers() { return drivers_; }
    const FormatRegistry& formats() const { return formats_; }

private:
    // The steps before the first module; a status when the run ends there.
    std::optional<int> startUp(int argc, char** argv, int& first);
    void moduleLoop(std::vector<std::string>& names);
    int loadOne(const std::string& name);
    // Picks the song --subsong asks for; false (after saying why) when the
    // module has no such song.
    bool chooseSong(const std::string& name);
    void listSongs();
    void playOne();
    void endOfRun(long long seconds);

    std::string program_;
    Options options_;
    FormatRegistry formats_;
    DriverLayer drivers_;
    Module module_;
    Player player_;
    FrontFlags flags_;
    Interaction interaction_;
    ModuleInfo info_;
    int moduleCount_ = 0;
    long long songSeconds_ = 0;   // song time of every module played
};

}  // namespace trv
