// What registration needs of the operating system beyond C file streams: the
// drives of a system with drive letters, and how folder and file names join.
#pragma once

#include <cstdint>
#include <string>

enum TbDriveState {
    tb_drive_searched, // the root of the drive could be searched
    tb_drive_unready,  // a removable drive without its medium, say
    tb_drive_unknown,  // anything else: registration just goes on
};

// Replaceable as a whole, so that tests can play a system with drive letters.
struct TbPlatform {
    // False: folder names are never drive-checked, "C:\TB" included.
    bool drive_letters;
    // Bit 0 drive A, bit 25 drive Z; 0 on a system without drive letters.
    uint32_t (*drive_mask)();
    // Searches the root of drive letter 'a' to 'z'.
    TbDriveState (*probe_drive)(char letter);
};

extern TbPlatform tb_platform;

// This system's own services.
uint32_t tb_platform_drive_mask();
TbDriveState tb_platform_probe_drive(char letter);

// Table folders may come from settings written for another system, so either
// slash counts as an ending separator; the file name is always joined with
// '/', so "tables\" and "tables" name the same folder. Names
// are matched as the file system does it: case matters here ("kpk.nbw" does
// not find "KPK.NBW").
bool tb_ends_with_separator(const std::string& dir);
std::string tb_join_path(const std::string& dir, const std::string& name);
