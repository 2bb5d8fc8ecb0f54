// The settings read once at start-up from the settings file, one global per
// key; each subsystem reads the values it uses.
#pragma once

#include <cstdint>

constexpr int settings_name_size = 256;
constexpr int tbpath_size = 1280;
constexpr int addlrnfile_count = 10;

extern int32_t hash;
extern int32_t shash;
extern char tbpath[tbpath_size];
extern int32_t cache;
extern int32_t tbdepth;
extern char bookfile[settings_name_size];
extern int32_t dbbook;
extern int32_t learning;
extern char learnfile[settings_name_size];
extern char addlrnfile[addlrnfile_count][settings_name_size];
extern int32_t learn_version_check;
extern int32_t log_enabled;
extern int32_t logmode;
extern int32_t kingsafety;
extern int32_t pawnshield;
extern int32_t kingattackthreshold;
extern int32_t weakpawns;
extern int32_t extensions;
extern int32_t extensionlimit;
extern int32_t recaptureext;
extern int32_t scoutthreshold;
extern int32_t scoutmargin;
extern int32_t iidmindepth;
extern int32_t etcmindepth;
extern int32_t lmrmoves;
extern int32_t lmrmargin;
extern int32_t lmrpv;
extern int32_t resign;
extern int32_t easymove;
extern int32_t patzer;
extern int32_t useotime;
extern int32_t blitzbase;
extern int32_t blitzmin;

// Reads base + ".ini". A missing file leaves every setting at its default.
// Besides its own globals it scales the piece values of the evaluation and the
// exchange evaluation by "knightvalue", "bishopvalue", "rookvalue" and
// "queenvalue", and resets the time controls and the depth limit.
void read_settings(const char* base_name);
