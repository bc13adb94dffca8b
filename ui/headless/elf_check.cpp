// A library is checked before the dynamic loader maps it: a file cut short
// (a copy that stopped half-way, a full disk) has segments that reach past
// its end, and the loader touching those pages dies of SIGBUS or SIGSEGV
// with no word. Only what the loader and a reader of sections rely on is
// checked: the headers, and that every segment and section with bytes in
// the file lies within it.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/headless/headless.h"

namespace ui::headless {

namespace {

#if UINTPTR_MAX == 0xffffffffffffffffu
using Header = Elf64_Ehdr;
using Segment = Elf64_Phdr;
using Section = Elf64_Shdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Header = Elf32_Ehdr;
using Segment = Elf32_Phdr;
using Section = Elf32_Shdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

// Whether [offset, offset + length) lies within a file of `size` bytes.
bool Within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// Reads `length` bytes at `offset`; false when the file has fewer.
bool ReadAt(int fd, std::uint64_t offset, void* into, std::size_t length) {
    auto* bytes = static_cast<char*>(into);
    while (length > 0) {
        const ssize_t got = ::pread(fd, bytes, length, static_cast<off_t>(offset));
        if (got <= 0)
            return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// The table of `count` entries of `entrySize` at `offset`, checked to lie
// within the file; "" when it does, else what is wrong.
template <typename Entry>
std::string ReadTable(int fd, std::uint64_t size, std::uint64_t offset, std::size_t count,
                      std::size_t entrySize, const char* what, std::vector<Entry>& entries) {
    if (count == 0)
        return {};
    if (entrySize != sizeof(Entry))
        return std::string("its ") + what + " headers have an unknown size";
    if (!Within(offset, static_cast<std::uint64_t>(count) * sizeof(Entry), size))
        return std::string("its ") + what + " headers lie past the end of the file";
    entries.resize(count);
    if (!ReadAt(fd, offset, entries.data(), count * sizeof(Entry)))
        return std::string("its ") + what + " headers cannot be read";
    return {};
}

std::string Check(int fd, std::uint64_t size) {
    Header header{};
    if (!ReadAt(fd, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "it is no library (no ELF header)";
    if (header.e_ident[EI_CLASS] != kClass)
        return "it is a library for another kind of machine";
    std::vector<Segment> segments;
    if (std::string problem = ReadTable(fd, size, header.e_phoff, header.e_phnum,
                                        header.e_phentsize, "segment", segments);
        !problem.empty())
        return problem;
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (!Within(segments[i].p_offset, segments[i].p_filesz, size))
            return "segment " + std::to_string(i) + " ends past the end of the file";
    std::vector<Section> sections;
    if (std::string problem = ReadTable(fd, size, header.e_shoff, header.e_shnum,
                                        header.e_shentsize, "section", sections);
        !problem.empty())
        return problem;
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].sh_type != SHT_NOBITS &&
            !Within(sections[i].sh_offset, sections[i].sh_size, size))
            return "section " + std::to_string(i) + " ends past the end of the file";
    return {};
}

}  // namespace

std::string LibraryDamage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};  // the loader says what is wrong with a file it cannot open
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        problem = "it is not a regular file";
    else
        problem = Check(fd, static_cast<std::uint64_t>(info.st_size));
    ::close(fd);
    return problem;
}

}  // namespace ui::headless
