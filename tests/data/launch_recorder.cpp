// Stands in for the program a URL scheme is registered to: writes how many
// arguments came after its first (the folder to write to) and each of them
// in <>, as UTF-8, to a file of its own that is renamed into place once
// complete.
#include <cstdio>
#include <string>

#include <windows.h>

namespace {

std::string Utf8(const wchar_t* text) {
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 1)
        return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), needed, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    constexpr int kFirstRecorded = 2;
    if (argc < kFirstRecorded)
        return 1;
    std::string record = std::to_string(argc - kFirstRecorded) + "\n";
    for (int i = kFirstRecorded; i < argc; ++i)
        record += "<" + Utf8(argv[i]) + ">\n";

    const std::wstring folder = argv[1];
    const std::wstring call = folder + L"\\call." + std::to_wstring(::GetCurrentProcessId());
    const std::wstring temporary = call + L".tmp";
    FILE* file = ::_wfopen(temporary.c_str(), L"wb");
    if (file == nullptr)
        return 1;
    const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (std::fclose(file) != 0 || !written)
        return 1;
    return ::MoveFileW(temporary.c_str(), (call + L".done").c_str()) ? 0 : 1;
}
