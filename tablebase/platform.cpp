#include "tablebase/platform.h"

// No drive letters here: a folder such as "C:\TB" is an ordinary relative name
// and is never drive-checked.
uint32_t tb_platform_drive_mask()
{
    return 0;
}

TbDriveState tb_platform_probe_drive(char)
{
    return tb_drive_unknown;
}

TbPlatform tb_platform = {tb_platform_drive_mask, tb_platform_probe_drive};

bool tb_ends_with_separator(const std::string& dir)
{
    return !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
}

std::string tb_join_path(const std::string& dir, const std::string& name)
{
    if (dir.empty() || tb_ends_with_separator(dir))
        return dir + name;
    return dir + '/' + name;
}
