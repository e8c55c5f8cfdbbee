// Test helper standing in for an application that opens files: writes its
// arguments after the first, one per line, into the file the first argument
// names (through a temporary name, so a reader sees the whole list or
// nothing). Started with "-filelist=<file>" alone, it copies that command
// file to "<file>.seen". Started with a folder, it does nothing.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {
int copyCommandFile(const std::string& path)
{
    FILE* in = std::fopen(path.c_str(), "r");
    if (!in)
        return 6;
    const std::string target = path + ".seen";
    const std::string temporary = target + ".part";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) {
        std::fclose(in);
        return 3;
    }
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        std::fwrite(buffer, 1, read, out);
    std::fclose(in);
    if (std::fclose(out) != 0)
        return 4;
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : 5;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const char kFileList[] = "-filelist=";
    if (argc == 2 && std::strncmp(argv[1], kFileList, sizeof kFileList - 1) == 0)
        return copyCommandFile(argv[1] + sizeof kFileList - 1);
    struct stat info;
    if (stat(argv[1], &info) == 0 && S_ISDIR(info.st_mode))
        return 0;
    const std::string target = argv[1];
    const std::string temporary = target + ".part";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return 3;
    for (int i = 2; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    if (std::fclose(out) != 0)
        return 4;
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : 5;
}
