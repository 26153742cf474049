#include "platform/MyApp.h"

int main(int argc, char** argv)
{
    // Application mode; the object's construction starts the engine (or shows why it
    // could not), the loop runs until the engine has closed.
    CoreApp::MyApp app({argc, argv}, 1);
    return app.exec();
}
