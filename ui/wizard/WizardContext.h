#pragma once
// What the frame hands down to its pages: the session's tables and the
// device search the device page runs.
struct InstallerSession;
class DeviceSearch;

struct WizardContext {
    InstallerSession& session;
    DeviceSearch& search;
};
