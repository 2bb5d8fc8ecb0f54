#include "books/learnfile.h"

#include <cstdio>
#include <cstring>
#include <string>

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
        return -1;
    }
    unsigned char record[learn_record_size];
    while (std::fread(record, 1, sizeof record, f) == sizeof record)
        learn_update(half, get_le(record, 8), EngineMove(get_le(record + 8, 4)),
                     int16_t(uint16_t(get_le(record + 12, 2))), int16_t(uint16_t(get_le(record + 14, 2))));
    std::fclose(f);
    return 0;
}

int32_t save_learning_file(int half, const char* name)
{
    const std::string temporary = std::string(name) + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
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
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), name) != 0) {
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
    load_learning_file(0, (base + ".wlp").c_str());
    load_learning_file(1, (base + ".blp").c_str());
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
    if (learn_size[0] != 0) {
        if (save_learning_file(0, (base + ".wlp").c_str()) == 0)
            print_out(out_console, 1, 0, "White learning file: %ld positions\n", long(learn_size[0]));
        else
            result = -1;
    }
    if (learn_size[1] != 0) {
        if (save_learning_file(1, (base + ".blp").c_str()) == 0)
            print_out(out_console, 1, 0, "Black learning file: %ld positions\n", long(learn_size[1]));
        else
            result = -1;
    }
    return result;
}
