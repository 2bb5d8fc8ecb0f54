#include "books/Book.h"

#include <cstdio>
#include <filesystem>

#include "books/book_names.h"
#include "chessdb/Game.h"
#include "chessdb/Library.h"

namespace {

void complain(const char* text, const char* name)
{
    std::fprintf(stderr, "Error (Book): %s%s\n", text, name ? name : "");
}

// The name without its directory: what the description stores, so that the
// book's own files are found again beside the description.
std::string bare_name(const char* name)
{
    const std::string dir = getPath(name);
    return std::string(name).substr(dir.size());
}

bool any_file_exists(const std::string& base)
{
    static const char* const endings[] = {".fdb", ".fgf", ".fgr", ".fpi", ".fsi"};
    std::error_code ec;
    for (const char* ending : endings)
        if (std::filesystem::exists(base + ending, ec) || ec)
            return true;
    return false;
}

} // namespace

Book::Book() : isOpen(false)
{
}

Book::~Book()
{
    if (isOpen)
        Close();
}

std::string Book::Join(const std::string& dir, const char* name, std::size_t limit)
{
    std::string joined = dir + name;
    // A shortened name would stand for another file.
    if (joined.size() > limit) {
        complain("Name too long: ", joined.c_str());
        return std::string();
    }
    return joined;
}

bool Book::Open(const char* name)
{
    if (isOpen)
        Close();
    if (!name || !*name) {
        complain("Could not open book ", "");
        return true;
    }
    path = getPath(name);
    auto fail = [this](const char* text, const char* shown) {
        complain(text, shown);
        Close();
        return true;
    };

    if (description.Read(name))
        return fail("Could not open book ", name);

    const std::string bare = bare_name(name);
    const bool fits = bare.size() <= static_cast<std::size_t>(BookDescription::kMaxName);
    if (description.PositionFile()) {
        const std::string joined = Join(path, description.PositionFile(), File::kMaxName - 4);
        if (joined.empty())
            return fail("Could not open Positions File ", joined.c_str());
        // Gone (removed by hand, or never made by a creation that was cut
        // off): the description still names it, so it is made again.
        std::error_code ec;
        const bool missing = !std::filesystem::exists(book_file_name(joined.c_str(), ".bpf"), ec) && !ec;
        if (missing) {
            complain("The Positions File is missing and is made again: ", joined.c_str());
            if (positionFile.Create(joined.c_str()))
                return fail("Could not create Positions File ", joined.c_str());
        } else if (positionFile.Open(joined.c_str())) {
            return fail("Could not open Positions File ", joined.c_str());
        }
    } else {
        // A name the description cannot hold would not be found next time.
        if (!fits || positionFile.Create(name) || description.SetPositionFileName(bare.c_str()))
            return fail("Could not create Positions File ", name);
    }

    if (!description.CheckFile() && (!fits || description.SetCheckFileName(bare.c_str())))
        return fail("Could not create Position Check File ", name);
    const std::string check = Join(path, description.CheckFile(), File::kMaxName - 4);
    if (check.empty())
        return fail("Could not create Position Check File ", check.c_str());
    if (checkFile.Open(check.c_str())) {
        // The book never reads the check file: one that is there but will
        // not open (and holds records) is reported and left as it is.
        std::error_code ec;
        const bool there = std::filesystem::exists(book_file_name(check.c_str(), ".bcf"), ec) || ec;
        if (checkFile.Create(check.c_str())) {
            if (!there)
                return fail("Could not create Position Check File ", check.c_str());
            complain("Position Check File not used: ", check.c_str());
        }
    }

    if (description.ReferenceDatabase() && OpenReferenceDatabase(path.c_str()))
        return fail("Could not open Games Database ", description.ReferenceDatabase());
    if (description.GamesDatabase() && OpenGamesDatabase(path.c_str()))
        return fail("Could not open Games Database ", description.GamesDatabase());
    isOpen = true;
    return false;
}

std::string Book::DatabaseName(const char* name, const char* dir) const
{
    if (!name) {
        complain("No database name set", nullptr);
        return std::string();
    }
    return Join(dir ? dir : "", name, Database::kMaxName);
}

bool Book::OpenReferenceDatabase(const char* dir)
{
    const std::string joined = DatabaseName(description.ReferenceDatabase(), dir);
    return joined.empty() || referenceDatabase.Open(joined.c_str(), false);
}

bool Book::OpenGamesDatabase(const char* dir)
{
    const std::string joined = DatabaseName(description.GamesDatabase(), dir);
    if (joined.empty())
        return true;
    if (!gamesDatabase.Open(joined.c_str(), true))
        return false;
    // A database that is there but will not open (locked, damaged, another
    // version) is left alone: making a new one would wipe its games.
    if (any_file_exists(joined))
        return true;
    return gamesDatabase.Create(joined.c_str(), true, false);
}

bool Book::CloseReferenceDatabase()
{
    if (!description.ReferenceDatabase()) {
        complain("No database name set", nullptr);
        return true;
    }
    return referenceDatabase.Close();
}

bool Book::Close()
{
    isOpen = false;
    positionFile.Close();
    checkFile.Close();
    bool failed = false;
    if (gamesDatabase.isOpen())
        failed |= gamesDatabase.Close();
    if (referenceDatabase.isOpen())
        failed |= referenceDatabase.Close();
    description.Close();
    return failed;
}

bool Book::SaveGame(Game& game)
{
    if (!gamesDatabase.isOpen()) {
        std::fputs("Book is not open\n", stderr);
        return true;
    }
    gamesDatabase.UnGet();
    return gamesDatabase.Save(game);
}
