/*
 * Reads and writes the book's description file, a binary record whose fields each sit at a fixed
 * offset: names as text ended by a zero byte, counts as 32-bit integers, settings as single bytes.
 * Read opens it for reading and writing, checks the version byte, then reads the fields that
 * version has; a file below version 4 is written back whole, with defaults for the fields it
 * lacked. The name setters and AddRecord write their one field and flush at once, so they need a
 * file opened by Read. Methods return false on success, except AddRecord and ReadVersion.
 */
#include "books/BookDescription.h"

#include <cstdio>

#include "books/book_names.h"

namespace {

// Byte offsets in the file; fields from kReferenceWeightAt on are read only from version 2 files,
// kPreferLearnedAt from version 3 and kCheckAt from version 4.
enum Offset {
    kVersionAt = 0, kReferenceAt = 10, kGamesAt = 60, kPositionsAt = 110, kReservedAt = 152,
    kAddedAt = 156, kReferenceWeightAt = 160, kLearnWeightAt = 161, kMinGamesAt = 162,
    kOwnGamesFullAt = 166, kDrawValueAt = 170, kTotalPercentAt = 171, kWhiteMinAt = 172,
    kBlackMinAt = 173, kWindowAt = 174, kPreferLearnedAt = 175, kCheckAt = 176,
};

void complain(const char* text)
{
    std::fprintf(stderr, "Error (BookDescription): %s\n", text);
}

} // namespace

BookDescription::BookDescription()
{
    Defaults();
}

BookDescription::~BookDescription()
{
    Close();
}

// These values stand in for fields an older file lacks, and Write then stores them.
void BookDescription::Defaults()
{
    referenceDatabaseName.clear();
    gamesDatabaseName.clear();
    positionFileName.clear();
    checkFileName.clear();
    reserved = 0;
    addedRecords = 0;
    referenceWeight = 50;
    learnWeight = 100;
    minGames = 50;
    ownGamesFull = 5;
    drawValue = 50;
    preferLearned = false;
    totalPercent = 3;
    whiteMinWeight = 50;
    blackMinWeight = 45;
    weightWindow = 20;
}

bool BookDescription::SetFileName(const char* bookName)
{
    fileName = book_file_name(bookName, ".bdf");
    return fileName.empty();
}

bool BookDescription::Read(const char* bookName)
{
    Close();
    Defaults();
    // Opened for writing too, since reading an older version rewrites it.
    if (SetFileName(bookName) || file.Open(fileName.c_str(), File::kBinary | File::kReadWrite)) {
        complain("Could not open the description file");
        return true;
    }
    const int version = ReadVersion();
    if (version == 999) {
        complain("Could not read the description file");
        return true;
    }
    if (version >= 5) {
        complain("Book version cannot be read by this version of the program");
        return true;
    }
    if (ReadName(kReferenceAt, referenceDatabaseName) || ReadName(kGamesAt, gamesDatabaseName) ||
        ReadName(kPositionsAt, positionFileName) || ReadInt32(kReservedAt, reserved) ||
        ReadInt32(kAddedAt, addedRecords))
        return true;
    // A version 1 file has only the names and two counts; Write stores the defaults of the rest
    // along with the new version.
    if (version < 2)
        return Write();
    if (ReadByte(kReferenceWeightAt, referenceWeight) || ReadByte(kLearnWeightAt, learnWeight) ||
        ReadInt32(kMinGamesAt, minGames) || ReadInt32(kOwnGamesFullAt, ownGamesFull) ||
        ReadByte(kDrawValueAt, drawValue) || ReadByte(kTotalPercentAt, totalPercent) ||
        ReadByte(kWhiteMinAt, whiteMinWeight) || ReadByte(kBlackMinAt, blackMinWeight) ||
        ReadByte(kWindowAt, weightWindow))
        return true;
    if (version < 3)
        return Write();
    int32_t prefer;
    if (ReadByte(kPreferLearnedAt, prefer))
        return true;
    preferLearned = prefer != 0;
    if (version < 4)
        return Write();
    // At version 4 the check file name is the last field, and nothing is written back.
    return ReadName(kCheckAt, checkFileName);
}

bool BookDescription::Write()
{
    // The version byte goes last: a rewrite that stops half way leaves the
    // old version in place, whose fields are all still there.
    return WriteName(kReferenceAt, referenceDatabaseName) || WriteName(kGamesAt, gamesDatabaseName) ||
           WriteName(kPositionsAt, positionFileName) || WriteInt32(kReservedAt, reserved) ||
           WriteInt32(kAddedAt, addedRecords) || WriteByte(kReferenceWeightAt, referenceWeight) ||
           WriteByte(kLearnWeightAt, learnWeight) || WriteInt32(kMinGamesAt, minGames) ||
           WriteInt32(kOwnGamesFullAt, ownGamesFull) || WriteByte(kDrawValueAt, drawValue) ||
           WriteByte(kTotalPercentAt, totalPercent) || WriteByte(kWhiteMinAt, whiteMinWeight) ||
           WriteByte(kBlackMinAt, blackMinWeight) || WriteByte(kWindowAt, weightWindow) ||
           WriteByte(kPreferLearnedAt, preferLearned ? 1 : 0) || WriteName(kCheckAt, checkFileName) ||
           file.Flush() || WriteByte(kVersionAt, kVersion) || file.Flush();
}

bool BookDescription::Close()
{
    if (file.IsOpen())
        file.Close();
    return false;
}

bool BookDescription::SetNameField(int offset, const char* name, std::string& field)
{
    // Refused while the file is closed, for a null name, or for one over kMaxName characters; the
    // field takes the new name before the write, even when that write then fails.
    if (!file.IsOpen() || !name || std::string(name).size() > static_cast<std::size_t>(kMaxName))
        return true;
    field = name;
    return WriteName(offset, field) || file.Flush();
}

bool BookDescription::SetPositionFileName(const char* name)
{
    return SetNameField(kPositionsAt, name, positionFileName);
}

bool BookDescription::SetCheckFileName(const char* name)
{
    return SetNameField(kCheckAt, name, checkFileName);
}

int32_t BookDescription::AddRecord()
{
    // The count rises in memory before the write; a failed write returns 0 though the count stays
    // raised, otherwise the new count comes back, e.g. 8 after 7.
    addedRecords++;
    if (!file.IsOpen() || WriteInt32(kAddedAt, addedRecords) || file.Flush())
        return 0;
    return addedRecords;
}

bool BookDescription::Seek(int offset)
{
    return file.SeekSet(FileLoc(static_cast<int32_t>(offset)));
}

int BookDescription::ReadVersion()
{
    int v;
    // 999 marks a failed read, which Read reports.
    if (Seek(kVersionAt) || file.Read8(v))
        return 999;
    return v;
}

bool BookDescription::ReadName(int offset, std::string& name)
{
    char text[kMaxName + 1];
    if (Seek(offset) || file.ReadStr(text, kMaxName))
        return true;
    name = text;
    return false;
}

bool BookDescription::ReadInt32(int offset, int32_t& value)
{
    int v;
    if (Seek(offset) || file.Read32(v))
        return true;
    value = v;
    return false;
}

bool BookDescription::ReadByte(int offset, int32_t& value)
{
    int v;
    if (Seek(offset) || file.Read8(v))
        return true;
    // Only the low byte is kept, 0 to 255.
    value = v & 0xFF;
    return false;
}

bool BookDescription::WriteName(int offset, const std::string& name)
{
    return Seek(offset) || file.WriteStr(name.c_str()) || file.Write8(0);
}

bool BookDescription::WriteInt32(int offset, int32_t value)
{
    return Seek(offset) || file.Write32(value);
}

bool BookDescription::WriteByte(int offset, int32_t value)
{
    // Values over a byte are cut to their low 8 bits, e.g. 300 is written as 44.
    return Seek(offset) || file.Write8(value & 0xFF);
}
