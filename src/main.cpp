#include "platform/CommandLine.h"
#include "platform/MyApp.h"

#include <iostream>

int main(int argc, char** argv)
{
    // --help, --version and unknown options end the program before any window opens.
    if (const std::optional<int> code = CoreApp::HandleCommandLine(argc, argv, std::cout, std::cerr))
        return *code;
    // Application mode; the object's construction starts the engine (or shows why it
    // could not), the loop runs until the engine has closed.
    CoreApp::MyApp app({argc, argv}, 1);
    return app.exec();
}
