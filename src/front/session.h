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
    int loadOne(const std::string& path);
    // Picks the song --subsong asks for; false (after saying why) when the
    // module has no such song.
    bool chooseSong(const std::string& name);
    void listSongs();
    void playOne();
    // False (after saying why) when -s lies past the loaded song's end.
    bool startOrderFits();
    // False (after saying why) when the output file is one of the modules
    // named, or an existing module: writing would destroy it.
    bool outputSpareOfModules(char* const* first, char* const* last) const;
    // After a module: true (after saying why, unless the reader went away)
    // when the output has failed and the run must stop.
    bool reportOutputFailure(const DriverDescriptor* driver);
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
    bool usageError_ = false;     // a value the loaded module showed to be out of range
    bool outputFailed_ = false;   // the output stopped taking sound (said once)
    long long songSeconds_ = 0;   // song time of every module played
};

}  // namespace trv
