/*
 * Builds a book file name by cutting only the part after the last slash or backslash to the
 * base-name limit, then adding the extension and checking the full length.
 */
#include "books/book_names.h"

#include "chessdb/File.h"

std::string book_file_name(const char* name, const char* extension)
{
    if (!name || !*name)
        return std::string();
    std::string full = name;
    const std::size_t slash = full.find_last_of("/\\");
    // For "dir/abc", slash is 3 and base is 4; with no separator, base is 0 and the whole name
    // counts.
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (full.size() - base > book_base_name_limit)
        full.erase(base + book_base_name_limit);
    full += extension;
    // The length is checked after the extension is added, so a long directory alone can make the
    // result empty.
    if (full.size() > static_cast<std::size_t>(File::kMaxName))
        return std::string();
    return full;
}
