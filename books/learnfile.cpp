#include "books/learnfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "books/le_bytes.h"
#include "books/learning.h"
#include "engine/control/print.h"
#include "engine/control/settings.h"
#include "engine/control/version.h"

namespace {

void make_header(unsigned char* header)
{
    std::memset(header, 'x', learn_header_size);
    std::memcpy(header, version_date, std::strlen(version_date) + 1);
}

// Only the text up to the header's zero byte tells the version; the fill
// behind it never did.
bool same_version(const unsigned char* header, size_t length)
{
    const size_t own = std::strlen(version_date);
    if (length <= own)
        return false;
    return std::memcmp(header, version_date, own + 1) == 0;
}

bool write_all(FILE* f, const void* data, size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

// The main pair's files that the last load refused for their header, per
// half: the next save would write over what they hold.
std::string refused_file[2];

// 0 when read, -1 when it could not be opened, -2 when refused for its
// header (each reported).
int32_t read_learning_file(int half, const char* name)
{
    FILE* f = std::fopen(name, "rb");
    if (f == nullptr) {
        print_out(out_console, 1, 0, "Not able to open the position file: %s\n", name);
        return -1;
    }
    unsigned char header[learn_header_size];
    const size_t got = std::fread(header, 1, sizeof header, f);
    if (learn_version_check == 1 && !same_version(header, got)) {
        print_out(out_console, 1, 0, "Position file belongs to different version: %s\n", name);
        std::fclose(f);
        return -2;
    }
    unsigned char record[learn_record_size];
    while (std::fread(record, 1, sizeof record, f) == sizeof record)
        learn_update(half, get_le(record, 8), EngineMove(get_le(record + 8, 4)),
                     int16_t(uint16_t(get_le(record + 12, 2))), int16_t(uint16_t(get_le(record + 14, 2))));
    std::fclose(f);
    return 0;
}

// Renames a refused file to a name of its own that says so: 0, or -1 when
// it stays where it is (reported).
int32_t move_refused_file(const std::string& name)
{
    struct stat st;
    if (::stat(name.c_str(), &st) != 0)
        return 0;  // gone meanwhile: nothing to keep
    for (int n = 1; n < 1000; n++) {
        const std::string aside = name + ".refused" + (n > 1 ? std::to_string(n) : "");
        if (::lstat(aside.c_str(), &st) == 0)
            continue;
        if (std::rename(name.c_str(), aside.c_str()) != 0)
            break;
        print_out(out_console, 1, 0, "The refused learning file %s was kept as %s\n", name.c_str(),
                  aside.c_str());
        return 0;
    }
    print_out(out_console, 1, 0, "The refused learning file %s could not be moved aside and is not written\n",
              name.c_str());
    return -1;
}

// The permissions the saved file keeps: those of the file it replaces, or
// those a new file gets.
mode_t mode_for(const char* name)
{
    struct stat st;
    if (::stat(name, &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string learning_base_name(const char* name)
{
    std::string base = name ? name : "";
    const size_t exe = base.find(".exe");
    if (exe != std::string::npos)
        base.erase(exe);
    return base;
}

int32_t load_learning_file(int half, const char* name)
{
    return read_learning_file(half, name) == 0 ? 0 : -1;
}

int32_t save_learning_file(int half, const char* name)
{
    // A name of its own per save: two engines started from one folder may
    // save at the same time.
    std::string temporary = std::string(name) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    FILE* f = nullptr;
    if (fd >= 0) {
        if (::fchmod(fd, mode_for(name)) != 0 || (f = ::fdopen(fd, "wb")) == nullptr) {
            ::close(fd);
            std::remove(temporary.c_str());
        }
    } else {
        // The folder takes no new file (ready-made files beside the program):
        // the file itself may still be written.
        temporary.clear();
        f = std::fopen(name, "wb");
    }
    if (f == nullptr) {
        std::printf("Not able to create the learningfile: %s\n", name);
        return -1;
    }
    unsigned char header[learn_header_size];
    make_header(header);
    bool ok = write_all(f, header, sizeof header);
    // One bucket at a time keeps the buffer small and the file in bucket order.
    std::string block;
    for (int32_t i = 0; ok && i < learn_buckets; i++) {
        const LearnBucket& b = learn_table[half][i];
        block.resize(size_t(b.count) * learn_record_size);
        auto* p = reinterpret_cast<unsigned char*>(block.data());
        for (int32_t j = 0; j < b.count; j++, p += learn_record_size) {
            const LearnEntry& e = b.entries[j];
            put_le(p, e.key, 8);
            put_le(p + 8, e.move, 4);
            put_le(p + 12, uint16_t(e.score), 2);
            put_le(p + 14, uint16_t(e.depth), 2);
        }
        ok = write_all(f, block.data(), block.size());
    }
    // On the disk before the rename, so that a crash leaves either file whole.
    ok = std::fflush(f) == 0 && ok;
    ok = ok && ::fsync(::fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || (!temporary.empty() && std::rename(temporary.c_str(), name) != 0)) {
        if (!temporary.empty())
            std::remove(temporary.c_str());
        std::printf("Not able to write the learningfile: %s\n", name);
        return -1;
    }
    return 0;
}

int32_t load_learning(const char* name)
{
    clear_learning();
    const std::string base = learning_base_name(name);
    // Only the main pair is ever written, so only its refused files would
    // be lost at the next save.
    for (int half = 0; half < 2; half++) {
        const std::string file = base + (half == 0 ? ".wlp" : ".blp");
        refused_file[half] = read_learning_file(half, file.c_str()) == -2 ? file : std::string();
    }
    for (int i = 0; i < addlrnfile_count && addlrnfile[i][0] != '\0'; i++) {
        load_learning_file(0, (std::string(addlrnfile[i]) + ".wlp").c_str());
        load_learning_file(1, (std::string(addlrnfile[i]) + ".blp").c_str());
    }
    print_out(out_console, 1, 0, "Size of white learnfile: %ld positions\n", long(learn_size[0]));
    print_out(out_console, 1, 0, "Size of black learnfile: %ld positions\n", long(learn_size[1]));
    return 0;
}

int32_t save_learning(const char* name)
{
    if (!(learning & 2))
        return 0;
    const std::string base = learning_base_name(name);
    int32_t result = 0;
    // A half without entries leaves its file as it was. Each file is written
    // on its own, so a failure of one does not cost the other its save.
    for (int half = 0; half < 2; half++) {
        if (learn_size[half] == 0)
            continue;
        const std::string file = base + (half == 0 ? ".wlp" : ".blp");
        if (refused_file[half] == file) {
            if (move_refused_file(file) != 0) {
                result = -1;
                continue;
            }
            refused_file[half].clear();
        }
        if (save_learning_file(half, file.c_str()) != 0) {
            result = -1;
            continue;
        }
        print_out(out_console, 1, 0,
                  half == 0 ? "White learning file: %ld positions\n" : "Black learning file: %ld positions\n",
                  long(learn_size[half]));
    }
    return result;
}
