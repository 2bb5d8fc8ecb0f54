// A File on a buffered C stream, with 32-bit file positions.
#pragma once

#include <cstdio>
#include <memory>

#include "chessdb/File.h"

class File32 final : public File {
public:
    File32();
    // Copies share the open stream: Close through any of them closes it for
    // all, and the last copy to go away closes it when still open.
    File32(const File32& other);
    File32& operator=(const File32& other);
    ~File32() override;

    bool Open(const char* name, int mode) override;
    bool Create(const char* name, int mode) override;
    bool Close() override;
    bool Flush() override;
    bool IsOpen() const override;
    bool SeekSet(FileLoc loc) override;
    bool Location(FileLoc& loc) override;
    bool ReadLoc(FileLoc& loc) override;
    bool WriteLoc() override;
    bool WriteLoc(const FileLoc& loc) override;
    bool Read8(int& v) override;   // 0 to 255
    bool Read24(int& v) override;  // 0 to 16,777,215
    bool WriteStr(const char* text) override;
    bool ReadStr(char* buffer, int max) override;

private:
    struct Stream;

    bool OpenStream(const char* name, const char* how);
    void Release();
    // The stream, made ready to read or write in that direction.
    std::FILE* Ready(int direction);
    std::FILE* Reading();
    std::FILE* Writing();
    bool Seek(int64_t offset, int whence) override;
    int LocationSize() const override { return 4; }
    bool Put(const unsigned char* bytes, int n) override;
    bool Get(unsigned char* bytes, int n) override;

    std::shared_ptr<Stream> stream;
};
