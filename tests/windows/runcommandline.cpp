// Starts a command line exactly as written, the way QProcess starts a program on Windows: CreateProcessW
// with no application name, so the command line alone says what runs, the standard handles passed on,
// and the given working directory. Built with MinGW-w64 and run under Wine by the Windows examples
// test, which has no Qt for Windows to start cmd.exe with.
//
//   runcommandline.exe FILE
// FILE holds, in UTF-8, the working directory on its first line and the command line on its second.
// The exit status is the started program's, or 120 and up when this program itself failed.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring wide(const std::string &utf8)
{
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(size > 0 ? size : 0, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &text[0], size);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: runcommandline FILE\n");
        return 120;
    }
    std::FILE *file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 121;
    }
    std::string content;
    char buffer[4096];
    for (size_t size; (size = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        content.append(buffer, size);
    std::fclose(file);
    const size_t lineEnd = content.find('\n');
    if (lineEnd == std::string::npos) {
        std::fprintf(stderr, "%s holds no command line\n", argv[1]);
        return 122;
    }
    const std::wstring directory = wide(content.substr(0, lineEnd));
    std::wstring commandLine = wide(content.substr(lineEnd + 1));

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                        directory.c_str(), &startup, &process)) {
        std::fprintf(stderr, "CreateProcessW failed: error %lu\n", GetLastError());
        return 123;
    }
    CloseHandle(process.hThread);
    // A script that never ends must not hold the test for ever.
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 124);
        std::fprintf(stderr, "the command did not end within two minutes\n");
        return 124;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return int(status);
}
