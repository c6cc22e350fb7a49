// Stands in for a new build of the program in the update check's tests: an
// executable for this system whose version marker has room for any version
// (the tests write one in place of "0.0.0"). Started with TRACELUME_TEST_RECORD
// set, it writes its arguments, working folder and TRACELUME_TEST_MARK there.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

extern const char kVersionMarker[];
const char kVersionMarker[64] = "TRACELUME-VERSION:0.0.0";

int main(int argc, char** argv)
{
    const char* record = std::getenv("TRACELUME_TEST_RECORD");
    if (!record) {
        std::puts(kVersionMarker);
        return 0;
    }
    // Written under another name first, so that the test never reads half a record.
    const std::string part = std::string(record) + ".part";
    std::FILE* out = std::fopen(part.c_str(), "w");
    if (!out)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "[%s]\n", argv[i]);
    char cwd[4096];
    const char* mark = std::getenv("TRACELUME_TEST_MARK");
    std::fprintf(out, "cwd=%s\nmark=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?", mark ? mark : "");
    if (std::fclose(out) != 0)
        return 1;
    return std::rename(part.c_str(), record) == 0 ? 0 : 1;
}
