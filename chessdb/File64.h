// A File on an operating-system handle, with 64-bit file positions. Opening
// without the write bit lets other openers read the file at the same time;
// opening with it, and every Create, keeps all other openers out.
#pragma once

#include <memory>

#include "chessdb/File.h"

class File64 final : public File {
public:
    File64();
    // Copies share the open handle: Close through any of them closes it for
    // all, and the last copy to go away closes it when still open.
    File64(const File64& other);
    File64& operator=(const File64& other);
    ~File64() override;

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
    bool Read8(int& v) override;   // sign-extended, -128 to 127
    bool Read24(int& v) override;  // sign-extended from bit 23
    bool WriteStr(const char* text) override;
    bool ReadStr(char* buffer, int max) override;

private:
    struct Handle;

    bool OpenHandle(const char* name, int access, bool create, bool exclusive);
    void Release();
    bool Seek(int64_t offset, int whence) override;
    int LocationSize() const override { return 8; }
    bool Put(const unsigned char* bytes, int n) override;
    bool Get(unsigned char* bytes, int n) override;

    std::shared_ptr<Handle> handle;
};
