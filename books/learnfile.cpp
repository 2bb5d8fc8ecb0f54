#include "books/learnfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "books/le_bytes.h"
#include "books/learning.h"
#include "chessdb/OsFile.h"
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

bool write_all(int fd, const char* data, size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

// The file of one half as it is written: the header, then the buckets in
// order, each bucket's entries in order.
std::string table_bytes(int half)
{
    std::string bytes(learn_header_size, '\0');
    make_header(reinterpret_cast<unsigned char*>(bytes.data()));
    for (int32_t i = 0; i < learn_buckets; i++) {
        const LearnBucket& b = learn_table[half][i];
        for (int32_t j = 0; j < b.count; j++) {
            const LearnEntry& e = b.entries[j];
            unsigned char p[learn_record_size];
            put_le(p, e.key, 8);
            put_le(p + 8, e.move, 4);
            put_le(p + 12, uint16_t(e.score), 2);
            put_le(p + 14, uint16_t(e.depth), 2);
            bytes.append(reinterpret_cast<const char*>(p), sizeof p);
        }
    }
    return bytes;
}

// The file a name stands for: the name itself, or where its links lead.
std::string link_target(const char* name)
{
    std::string target = name;
    for (int depth = 0; depth < 40; depth++) {
        std::error_code ec;
        const std::filesystem::path p(target);
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec)))
            break;
        const std::filesystem::path next = std::filesystem::read_symlink(p, ec);
        if (ec)
            break;
        target = (next.is_absolute() ? next : p.parent_path() / next).string();
    }
    return target;
}

// The start of the names of the temporary files that saves of this file
// write; a random part follows, made by osCreateOwned: ten digits and small
// letters. Earlier versions put the process number, a dot and six letters
// or digits there instead.
std::string saving_prefix(const std::string& file)
{
    return file + ".saving.";
}

bool is_random_part(const std::string& text)
{
    return text.size() == 10 && text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

bool is_earlier_versions_part(const std::string& text)
{
    const size_t dot = text.find('.');
    return dot != std::string::npos && dot > 0 && text.size() == dot + 7 &&
           text.find_first_not_of("0123456789") == dot &&
           text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", dot + 1) ==
               std::string::npos;
}

// Writes the content over the file so that wherever the process is ended,
// every entry of the old file is still in it (a load merges what it finds
// twice, the deeper search winning). The old file may hold its entries in
// any order and some keys twice, so no order of overwriting promises that by
// itself. The new entries first go behind the old ones, and only once they
// are on the disk are the pages written from the start of the file upwards:
// the part of that copy a page overwrites is already in the pages before it.
// Last the copy is cut off. A file whose length is no whole number of
// entries, or that cannot take the copy (a full disk), is left as it was.
int32_t write_in_place(const std::string& target, const std::string& content)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < learn_header_size ||
        (st.st_size - learn_header_size) % learn_record_size != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const off_t size = off_t(content.size());
    const off_t old_size = st.st_size;
    bool ok = true;
    if (old_size > learn_header_size) {
        ok = write_all(fd, content.data() + learn_header_size, size_t(size - learn_header_size), old_size) &&
             ::fsync(fd) == 0;
        if (!ok) {
            // Nothing of the old file was touched yet: the copy is cut off
            // again (should that fail too, the old entries are still whole).
            const int cut = ::ftruncate(fd, old_size);
            static_cast<void>(cut);
            ::close(fd);
            return -1;
        }
    }
    // Pages start on entry boundaries (4096 = 32 + 16 * 254), as the kernel
    // writes them: a write cut short by the end of the process ends between
    // two entries.
    constexpr off_t page = 4096;
    for (off_t begin = 0; ok && begin < size; begin += page)
        ok = write_all(fd, content.data() + begin, size_t(std::min(page, size - begin)), begin);
    ok = ok && ::fsync(fd) == 0 && (old_size <= learn_header_size || (::ftruncate(fd, size) == 0 && ::fsync(fd) == 0));
    ok = ::close(fd) == 0 && ok;
    return ok ? 0 : -1;
}

// Temporary files of saves that never finished. A save holds a lock on its
// temporary file for as long as it lives, so a file nobody holds was left by
// a save that was ended, in whatever process-number space it ran. An earlier
// version's temporary tells only a process number, which a live save in
// another process-number space may have as well: it is never removed here,
// only reported.
void remove_unfinished_saves(const std::string& file)
{
    const std::filesystem::path target(link_target(file.c_str()));
    const std::string prefix = saving_prefix(target.filename().string());
    std::error_code ec;
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = entry.substr(prefix.size());
        if (is_earlier_versions_part(rest))
            print_out(out_console, 1, 0,
                      "The unfinished learning save %s of an earlier version is kept: remove it when no engine "
                      "is saving there\n",
                      it->path().c_str());
        else if (is_random_part(rest) && osOwnerGone(it->path().c_str()) && std::remove(it->path().c_str()) == 0)
            print_out(out_console, 1, 0, "Removed the unfinished learning save %s\n", it->path().c_str());
    }
}

// The main pair's files that the last load refused or could not read in
// full, per half: the next save would write over what they hold.
std::string refused_file[2];

// 0 when read, -1 when there is no such file, -2 when it is there but was
// refused for its header or could not be read in full (each reported).
int32_t read_learning_file(int half, const char* name)
{
    FILE* f = std::fopen(name, "rb");
    if (f == nullptr) {
        const int error = errno;
        print_out(out_console, 1, 0, "Not able to open the position file: %s\n", name);
        if (error == ENOENT)
            return -1;
        print_out(out_console, 1, 0, "The learning file %s is there but cannot be read: %s\n", name,
                  std::strerror(error));
        return -2;
    }
    // A folder opens for reading too, and then reads nothing.
    struct stat st;
    if (::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        print_out(out_console, 1, 0, "The learning file %s is there but cannot be read: %s\n", name,
                  std::strerror(EISDIR));
        std::fclose(f);
        return -2;
    }
    unsigned char header[learn_header_size];
    const size_t got = std::fread(header, 1, sizeof header, f);
    if (learn_version_check == 1 && !same_version(header, got)) {
        print_out(out_console, 1, 0, "Position file belongs to different version: %s\n", name);
        std::fclose(f);
        return -2;
    }
    unsigned char record[learn_record_size];
    size_t part = 0;
    while ((part = std::fread(record, 1, sizeof record, f)) == sizeof record)
        learn_update(half, get_le(record, 8), EngineMove(get_le(record + 8, 4)),
                     int16_t(uint16_t(get_le(record + 12, 2))), int16_t(uint16_t(get_le(record + 14, 2))));
    const bool unread = std::ferror(f) != 0;
    std::fclose(f);
    // What a save cut off or a damaged disk leaves: the entries read are
    // used, but the file is not taken for whole.
    if (unread || got < sizeof header || part != 0) {
        print_out(out_console, 1, 0, "The learning file %s %s\n", name,
                  unread                  ? "could not be read to its end"
                  : got < sizeof header   ? "is shorter than its header"
                                          : "ends in the middle of an entry");
        return -2;
    }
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

bool is_folder(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    // A link stays a link: the file it names is the one written.
    const std::string target = link_target(name);
    // A folder of that name is the user's: nothing is put in its place.
    if (is_folder(target)) {
        std::printf("The learning file %s cannot be written there: it is a folder\n", name);
        return -1;
    }
    const std::string content = table_bytes(half);
    // A name of its own per save (two engines started from one folder may
    // save at the same time), under a lock that tells a living save's file
    // from one an ended save left.
    std::string temporary;
    const int fd = osCreateOwned(saving_prefix(target), "", temporary);
    if (fd < 0) {
        // Only a folder that takes no new file (ready-made files beside the
        // program) leaves the file itself to be written.
        const bool refused = errno == EACCES || errno == EPERM || errno == EROFS;
        if (refused && write_in_place(target, content) == 0)
            return 0;
        std::printf(refused ? "Not able to write the learningfile: %s\n" : "Not able to create the learningfile: %s\n",
                    name);
        return -1;
    }
    // On the disk before the rename, so that a crash leaves either file
    // whole; renamed while the lock is held, so that no start takes the file
    // for a leftover in between; the folder on the disk after the rename, so
    // that a save reported done stays done.
    bool ok = ::fchmod(fd, mode_for(target.c_str())) == 0 && write_all(fd, content.data(), content.size(), 0) &&
              ::fsync(fd) == 0;
    const bool renamed = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!renamed)
        std::remove(temporary.c_str());
    ok = ::close(fd) == 0 && renamed;
    if (!ok || osSyncFolder(target.c_str())) {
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
        remove_unfinished_saves(file);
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
        // A folder is never moved aside: the save of that colour fails.
        if (refused_file[half] == file && !is_folder(file)) {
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
