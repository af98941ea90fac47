// vxinstall: the installation wizard.
#include <cstdio>
#include <cstring>

#include "platform/BrokenPipe.h"
#include "ui/app/CInstallerApp.h"

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", CInstallerApp::VersionText());
        return 0;
    }
    IgnoreBrokenPipe();
    // Before the toolkit exists: it would switch the locale's character set.
    CInstallerApp::TakeCodePage();
    CInstallerApp app;
    return app.InitInstance(argc, argv);
}
