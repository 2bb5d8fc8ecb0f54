#include "tablebase/platform.h"

// No drive letters here: a folder such as "C:\TB" is an ordinary relative name
// and is never drive-checked (drive_letters is false), so these two services
// are never asked.
uint32_t tb_platform_drive_mask()
{
    return 0;
}

TbDriveState tb_platform_probe_drive(char)
{
    return tb_drive_unknown;
}

TbPlatform tb_platform = {false, tb_platform_drive_mask, tb_platform_probe_drive};

bool tb_ends_with_separator(const std::string& dir)
{
    return !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
}

std::string tb_join_path(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    const size_t kept = tb_ends_with_separator(dir) ? dir.size() - 1 : dir.size();
    return dir.substr(0, kept) + '/' + name;
}
