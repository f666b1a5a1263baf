// tabsend-cli: compile language files and load them into a DEXIO from the command line.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli/CliOptions.h"
#include "tools/cli/CliSession.h"
#include "tools/cli/CliTool.h"
#include "tools/cli/Platform.h"
#include "tools/cli/TablePath.h"

// Help and version are answered before the interrupt handler is installed and before any context
// is built, so they never touch a port.
int main(int argc, char** argv) {
    // It is made before anything else and lives until main returns, so it spans the parse and the
    // whole tool run.
    tabsend::cli::PlatformRun platform(argc, argv);
    // argv[0], the program name, is left out; parseCommandLine sees only the arguments.
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = tabsend::cli::parseCommandLine(args);
    if (!parsed.options) {
        // A parse error prints the reason, a blank line and the usage text, then ends with
        // ExitUsage.
        std::fprintf(stderr, "tabsend-cli: %s\n\n%s", parsed.error.c_str(),
                     tabsend::cli::usageText());
        return tabsend::cli::ExitUsage;
    }
    if (parsed.options->command == tabsend::cli::Command::Help) {
        std::fputs(tabsend::cli::helpText(parsed.options->helpTopic).c_str(), stdout);
        // The help for the default table is worked out from the folder the program runs from.
        std::fputs(tabsend::cli::defaultTableHelp(tabsend::cli::programFolder()).c_str(), stdout);
        return tabsend::cli::ExitOk;
    }
    if (parsed.options->command == tabsend::cli::Command::Version) {
        std::printf("%s\n", tabsend::cli::versionText().c_str());
        return tabsend::cli::ExitOk;
    }
    // The handler is installed only for commands that go on to run the tool.
    tabsend::cli::installInterruptHandler();
    tabsend::cli::ToolContext context;
    context.programDir = tabsend::cli::programFolder();
    context.programPath = tabsend::cli::programFile();
    // The port lister is handed over as a function, so runTool gets its port list through the
    // context.
    context.listPorts = tabsend::systemSerialPorts;
    return tabsend::cli::runTool(*parsed.options, context);
}
