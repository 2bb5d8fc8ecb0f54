// Replacing a database's files by a complete new set made beside them, and
// moving a set to another name, so that whatever happens on the way (a
// refused rename, a full disk, the process killed) one name holds one
// whole set.
//
// A replacement's new set is first written completely under a temporary
// base name in the same folder. A journal, base name + ".fdb-journal", then
// records where the new set lies and which files belong to it; from the
// moment the journal is complete the new set counts as the database, and
// the renames that follow (each replacing one old file in one step) are
// finished by whoever opens the database next when the process does not
// finish them itself.
//
// A rename is the same replacement with the set of the old name as the new
// set. Before its journal is written, a mark beside the old name, old name
// + ".fdb-moving", names where the set goes: once the journal there names
// the old name, the set has left it, and an open of the old name finishes
// the move (or is refused) instead of opening the files still there.
//
// Files change names only under the folder lock (DatabaseLocks.h), so that
// a reader never opens half of one set and half of another.
#pragma once

#include <string>

// The five extensions of a database, header first.
extern const char* const kDatabaseExtensions[5];

// True when a file or directory of that name exists.
bool databaseFileExists(const std::string& path);

// The directory part of a base name, up to and including its last '/'.
std::string databaseDirectory(const std::string& base);

// Moves the set temp.* over target.*; the files of target that the new set
// lacks are removed. True when the new set could not be put in place; the
// old set is then untouched if the journal was not yet complete, and the
// move is completed by finishDatabaseReplace otherwise.
bool replaceDatabaseFiles(const std::string& target, const std::string& temp);

enum class MoveResult {
    kDone,
    kRefused,  // nothing changed: the set stays under its name
    kPending,  // the set has left its name, but files still wait to be moved
};

// Moves the set from.* to to.*, where no file of a set may be. Both names'
// writer's locks are the caller's.
MoveResult moveDatabaseFiles(const std::string& from, const std::string& to);

// Completes a replacement that a journal records for target; false when
// there was none or it is now complete, true when files still could not be
// moved (the journal stays for a later attempt).
bool finishDatabaseReplace(const std::string& target);

// True while a journal for target records a replacement not yet complete.
bool databaseReplacePending(const std::string& target);

// True while the set of base is on its way to another name (received in
// target) by a rename whose journal is complete.
bool databaseMovingAway(const std::string& base, std::string& target);

// Under the writer's lock of base: finishes what a process that ended left
// unfinished there (a replacement, or a rename of base to another name),
// and removes what it left that means nothing (an unfinished journal, the
// mark of a rename that never began). True, with a message, when the set
// cannot be made whole now.
bool settleDatabase(const std::string& base);

// True when any of the five files of a set exists.
bool anyDatabaseFileExists(const std::string& base);

// Removes the five files of a set, whichever exist.
void removeDatabaseFiles(const std::string& base);

// Removes the temporary files and sets in directory (a base name's
// directory part) whose makers have ended (see OwnedTemporary): a process
// killed in the middle of a rebuild, an import, a duplicate search or an
// index optimisation. A set that a journal names is kept.
void removeStaleTemporaries(const std::string& directory);
