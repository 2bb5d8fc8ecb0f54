// Replacing a database's files by a complete new set made beside them, so
// that whatever happens on the way (a refused rename, a full disk, the
// process killed) the base name holds either the old set or the new one.
//
// The new set is first written completely under a temporary base name in
// the same directory. A journal, base name + ".fdb-journal", then records which
// files belong to it; from the moment the journal is complete the new set
// counts as the database, and the renames that follow (each replacing one
// old file in one step) are finished by whoever opens the database next
// when the process does not finish them itself.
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

// Completes a replacement that a journal records for target; false when
// there was none or it is now complete, true when files still could not be
// moved (the journal stays for a later attempt).
bool finishDatabaseReplace(const std::string& target);

// True while a journal for target records a replacement not yet complete.
bool databaseReplacePending(const std::string& target);

// True when any of the five files of a set exists.
bool anyDatabaseFileExists(const std::string& base);

// Removes the five files of a set, whichever exist.
void removeDatabaseFiles(const std::string& base);

// Removes the temporary files and sets in directory (a base name's
// directory part) whose makers have ended (see OwnedTemporary): a process
// killed in the middle of a rebuild, an import, a duplicate search or an
// index optimisation. A set that a journal names is kept.
void removeStaleTemporaries(const std::string& directory);
