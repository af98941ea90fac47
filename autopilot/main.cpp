// vxinstall-autopilot: the wizard driven by a script of steps (see
// WizardAutopilot.h), for the smoke run of the program and for the
// screenshots. Every message box is also written to standard error.
//
//   vxinstall-autopilot SCRIPT [toolkit options]
#include <QString>
#include <cstdio>
#include <memory>
#include <vector>

#include "autopilot/WizardAutopilot.h"
#include "platform/BrokenPipe.h"
#include "ui/app/CInstallerApp.h"
#include "ui/dialogs/MessageBox.h"

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vxinstall-autopilot SCRIPT [toolkit options]\n");
        return 2;
    }
    const QString script = QString::fromLocal8Bit(argv[1]);
    // The script is ours; the rest goes to the toolkit.
    std::vector<char*> toolkitArgs {argv[0]};
    toolkitArgs.insert(toolkitArgs.end(), argv + 2, argv + argc);
    int toolkitArgc = static_cast<int>(toolkitArgs.size());
    toolkitArgs.push_back(nullptr);

    IgnoreBrokenPipe();
    CInstallerApp::TakeCodePage();
    MessageBox::SetEchoToStandardError(true);
    CInstallerApp app;
    return app.InitInstance(toolkitArgc, toolkitArgs.data(), [&script](CInstallerDlg& frame) {
        return std::unique_ptr<QObject>(WizardAutopilot::FromFile(script, &frame));
    });
}
