// The description file of the database-style book (".bdf"): the names of
// the book's other files and the parameters of its move choice, at fixed
// offsets, little-endian:
//   0 version (4 now)     10, 60, 110 reference, own-games and positions
//   file names (up to 40 characters and a zero byte)   152 reserved (4)
//   156 added records (4)   160 reference weight, 161 learn weight (1 each)
//   162 minimum games, 166 own games in full (4 each)   170 draw value,
//   171 total percent, 172 White and 173 Black minimum weight, 174 weight
//   window, 175 prefer learned (1 each)   176 check file name.
// Versions 0 and 1 hold the names and the two counts, 2 adds the numbers at
// 160 to 174, 3 the flag at 175, 4 the check file name. The engine never
// creates one; an older one is rewritten in the current version.
//
// Operations return false on success and true on failure.
#pragma once

#include <cstdint>
#include <string>

#include "chessdb/File32.h"

class BookDescription {
public:
    static constexpr int kVersion = 4;
    static constexpr int kMaxName = 40;

    BookDescription();
    ~BookDescription();
    BookDescription(const BookDescription&) = delete;
    BookDescription& operator=(const BookDescription&) = delete;

    // Names the file after the book's base name; true when it does not fit.
    bool SetFileName(const char* bookName);
    // Reads the file of the book's base name (SetFileName first) and keeps it
    // open for the field writers.
    bool Read(const char* bookName);
    bool Write();
    bool Close();
    bool IsOpen() const { return file.IsOpen(); }

    // The names, or null when empty.
    const char* ReferenceDatabase() const { return orNull(referenceDatabaseName); }
    const char* GamesDatabase() const { return orNull(gamesDatabaseName); }
    const char* PositionFile() const { return orNull(positionFileName); }
    const char* CheckFile() const { return orNull(checkFileName); }
    // Sets the name and writes that field; true when the file is not open,
    // the name does not fit the field, or the write failed.
    bool SetPositionFileName(const char* name);
    bool SetCheckFileName(const char* name);
    // The new count of added records, or 0 when it could not be written.
    int32_t AddRecord();

    const char* FileName() const { return fileName.c_str(); }
    int32_t Reserved() const { return reserved; }
    int32_t AddedRecords() const { return addedRecords; }
    int32_t ReferenceWeight() const { return referenceWeight; }
    int32_t LearnWeight() const { return learnWeight; }
    int32_t MinGames() const { return minGames; }
    int32_t OwnGamesFull() const { return ownGamesFull; }
    int32_t DrawValue() const { return drawValue; }
    bool PreferLearned() const { return preferLearned; }
    int32_t TotalPercent() const { return totalPercent; }
    int32_t WhiteMinWeight() const { return whiteMinWeight; }
    int32_t BlackMinWeight() const { return blackMinWeight; }
    int32_t WeightWindow() const { return weightWindow; }

private:
    static const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }
    void Defaults();
    bool Seek(int offset);
    int ReadVersion();
    bool ReadName(int offset, std::string& name);
    bool ReadInt32(int offset, int32_t& value);
    bool ReadByte(int offset, int32_t& value);
    bool WriteName(int offset, const std::string& name);
    bool WriteInt32(int offset, int32_t value);
    bool WriteByte(int offset, int32_t value);
    bool SetNameField(int offset, const char* name, std::string& field);

    std::string fileName;
    std::string referenceDatabaseName;
    std::string gamesDatabaseName;
    std::string positionFileName;
    std::string checkFileName;
    int32_t reserved;
    int32_t addedRecords;
    int32_t referenceWeight;
    int32_t learnWeight;
    int32_t minGames;
    int32_t ownGamesFull;
    int32_t drawValue;
    bool preferLearned;
    int32_t totalPercent;
    int32_t whiteMinWeight;
    int32_t blackMinWeight;
    int32_t weightWindow;
    File32 file;
};
