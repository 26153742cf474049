#pragma once
// What the program leaves behind when it crashes: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or
// SIGABRT a short report (signal, version, support address, backtrace) goes to stderr
// and, once the write directory is known, to crash_report.txt in it. Then the signal
// takes its default course (the process ends, with a core dump where the system keeps
// them). No memory dump is written and nothing is sent anywhere.
//
// The application installs it first thing at start-up with the calls below, in the
// order they are declared.

#include <string_view>

// Installs the handler for the five signals, with an alternate signal stack for the
// calling thread so that a stack overflow there is reported too. Installing twice
// changes nothing.
void BT_InstallSehFilter();
// The program name the report starts with.
void BT_SetAppName(const char* name);
// Part of the start-up sequence; they do nothing (see their definition).
void BT_SetFlags(unsigned flags);
void BT_SetDumpType(unsigned dumpType);
// Where users get help; written into the report (none when empty).
void BT_SetSupportURL(const char* url);

namespace krw {

class CrashHandler
{
public:
    static constexpr std::string_view ReportFileName = "crash_report.txt";

    // From now on the report is also written to ReportFileName in this folder. An empty
    // text goes back to stderr only.
    static void SetReportDirectory(std::string_view directory);
    // "SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT"; "signal" for any other.
    static const char* SignalName(int signal);
};

} // namespace krw
